/*
 * Finds pairs of visible controls in a dialog template whose rectangles overlap, and describes
 * each pair as text. OverlapsInModule() loads each dialog resource of a module and passes it to
 * OverlappingControls(), which compares the items two by two. A pair is let off when a frame
 * wholly encloses the other control, or when both have the same rectangle. All sizes are the
 * template's own units, so nothing is drawn or opened.
 */
#include <testkit/TemplateLayout.h>

#include <algorithm>
#include <cstdint>
#include <strings.h>

#include <platform/ui/Controls.h>
#include <platform/ui/Window.h>

namespace testkit {

namespace {

struct Box {
    int left, top, right, bottom;
};

bool IsClass(const plat::DialogItemModel& item, const char* name) {
    return strcasecmp(item.className.c_str(), name) == 0;
}

// A control that draws a frame around others.
bool IsContainer(const plat::DialogItemModel& item) {
    if (IsClass(item, "BUTTON"))
        return (item.style & plat::BS_TYPEMASK) == plat::BS_GROUPBOX;
    if (IsClass(item, "STATIC")) {
        // The range test relies on the filled rectangles and plain frames being numbered in one
        // run; the etched frame lies outside it and is tested by itself.
        const uint32_t type = item.style & plat::SS_TYPEMASK;
        return (type >= plat::SS_BLACKRECT && type <= plat::SS_WHITEFRAME) || type == plat::SS_ETCHEDFRAME;
    }
    return false;
}

// What a closed drop-down shows of a combo box: its edit field.
constexpr int kClosedComboHeight = 12;

// An up-down control that its buddy places: it takes a part of the buddy's
// own rectangle when the dialog opens, wherever the template puts it.
bool PlacedByBuddy(const plat::DialogItemModel& item) {
    return IsClass(item, "msctls_updown32") && (item.style & plat::UDS_AUTOBUDDY) != 0 &&
           (item.style & (plat::UDS_ALIGNRIGHT | plat::UDS_ALIGNLEFT)) != 0;
}

Box BoxOf(const plat::DialogItemModel& item) {
    int height = item.cy;
    // A drop-down's template height includes its opened list, so a combo box with cy 80 counts as
    // 12 high. A simple combo box always shows its list and keeps its full height.
    if (IsClass(item, "COMBOBOX") && (item.style & 0x3) != plat::CBS_SIMPLE)
        height = std::min(height, kClosedComboHeight);
    return Box{item.x, item.y, item.x + item.cx, item.y + height};
}

bool Intersect(const Box& a, const Box& b) {
    // Strict comparisons let neighbours touch: a box ending at 50 does not intersect one starting
    // at 50.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Holds(const Box& outer, const Box& inner) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

bool Same(const Box& a, const Box& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const plat::DialogItemModel& item) {
    std::string text = item.text.IsOrdinal() ? "#" + std::to_string(item.text.ordinal) : item.text.text;
    // The signed conversion prints an id of 0xFFFFFFFF as -1.
    return item.className + " " + std::to_string(int32_t(item.id)) + " \"" + text + "\" (" +
           std::to_string(item.x) + "," + std::to_string(item.y) + " " + std::to_string(item.cx) + "x" +
           std::to_string(item.cy) + ")";
}

} // namespace

std::vector<std::string> OverlappingControls(const plat::DialogTemplateModel& dialog) {
    std::vector<std::string> found;
    const auto& items = dialog.items;
    for (size_t i = 0; i < items.size(); ++i) {
        if ((items[i].style & plat::WS_VISIBLE) == 0 || PlacedByBuddy(items[i]))
            continue;
        // Starting at i + 1 reports a pair once and never compares a control with itself.
        for (size_t j = i + 1; j < items.size(); ++j) {
            if ((items[j].style & plat::WS_VISIBLE) == 0 || PlacedByBuddy(items[j]))
                continue;
            const Box a = BoxOf(items[i]), b = BoxOf(items[j]);
            if (!Intersect(a, b))
                continue;
            // The frame must hold the other box completely; a control sticking out of its group
            // box is still reported.
            if ((IsContainer(items[i]) && Holds(a, b)) || (IsContainer(items[j]) && Holds(b, a)))
                continue;
            if (Same(a, b))
                continue; // alternatives in one place, shown one at a time
            found.push_back(Describe(items[i]) + " overlaps " + Describe(items[j]));
        }
    }
    return found;
}

std::vector<std::string> OverlapsInModule(plat::ModuleHandle module) {
    std::vector<std::string> found;
    for (const plat::ResourceEntry& entry : plat::EnumResources(module, plat::ResourceType::Dialog)) {
        const std::string name = entry.name ? entry.name : "#" + std::to_string(entry.id);
        plat::DialogTemplateModel model;
        // A resource without a name is looked up by its number, passed in the pointer argument.
        const char* key = entry.name ? entry.name : reinterpret_cast<const char*>(uintptr_t(entry.id));
        // A template that fails to load becomes a finding, so an empty result also means that each
        // listed dialog could be read.
        if (!plat::LoadDialogTemplate(module, key, model)) {
            found.push_back(name + ": not a readable template");
            continue;
        }
        for (const std::string& overlap : OverlappingControls(model))
            found.push_back(name + ": " + overlap);
    }
    return found;
}

} // namespace testkit
