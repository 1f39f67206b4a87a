#!/usr/bin/python3
"""Writes the Excel reference workbooks of the import tests with an
independent writer (xlwt) and what an independent reader (xlrd) finds in
them, so the tests need neither package. Run from this folder.

book.xls     three sheets: "Numbers" (numbers, dates, formats, fonts, a fill,
             widths, heights), "Blank" (nothing), "Texts" (shared strings, more
             than one record holds, so the table runs over CONTINUE records)
book1904.xls the 1904 date system, one sheet
<file>.<sheet>.txt  one line a cell: row, column, kind (number, text), the
             value (numbers as repr), the number format xlrd gives the cell
"""
import xlrd
import xlwt

def numbers_sheet(book):
    s = book.add_sheet("Numbers")
    bold = xlwt.easyxf("font: bold on, height 240, name Times New Roman")
    date = xlwt.easyxf(num_format_str="M/D/YY")
    custom = xlwt.easyxf(num_format_str="0.000")
    text = xlwt.easyxf(num_format_str="@")
    red = xlwt.easyxf("pattern: pattern solid, fore_colour red")
    s.write(0, 0, 1.5)
    s.write(0, 1, -42)
    s.write(0, 2, 37000, date)
    s.write(0, 3, 60, date)
    s.write(1, 0, 3.14159, custom)
    s.write(1, 1, 12, text)
    s.write(1, 2, "bold", bold)
    s.write(2, 0, 7, red)
    s.write(3, 4, 1e10)
    s.col(0).width = 10 * 256
    s.row(2).height_mismatch = True
    s.row(2).height = 600

def texts_sheet(book):
    s = book.add_sheet("Texts")
    for i in range(300):
        s.write(i, 0, "string number %d with some padding to fill the table %s" % (i, "x" * (i % 40)))
    s.write(0, 1, "Grüße 北京")
    s.write(1, 1, "A;B")

def dump(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    for sheet in book.sheets():
        with open("%s.%s.txt" % (path, sheet.name), "w", encoding="utf-8") as out:
            for r in range(sheet.nrows):
                for c in range(sheet.ncols):
                    cell = sheet.cell(r, c)
                    if cell.ctype == xlrd.XL_CELL_EMPTY or cell.ctype == xlrd.XL_CELL_BLANK:
                        continue
                    fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
                    if cell.ctype == xlrd.XL_CELL_TEXT:
                        out.write("%d\t%d\ttext\t%s\t%s\n" % (r, c, cell.value, fmt))
                    else:
                        out.write("%d\t%d\tnumber\t%r\t%s\n" % (r, c, float(cell.value), fmt))

def main():
    book = xlwt.Workbook(encoding="utf-8")
    numbers_sheet(book)
    book.add_sheet("Blank")
    texts_sheet(book)
    book.save("book.xls")
    dump("book.xls")

    book = xlwt.Workbook()
    book.dates_1904 = True
    book.add_sheet("Dates").write(0, 0, 37000, xlwt.easyxf(num_format_str="M/D/YY"))
    book.save("book1904.xls")
    dump("book1904.xls")


if __name__ == "__main__":
    main()
