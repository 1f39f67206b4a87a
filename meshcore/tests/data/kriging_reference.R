# Reference estimates, kriging variances and leave-one-out estimates for the
# kriging tests, from R's gstat. Run by hand after a deliberate change:
#   Rscript meshcore/tests/data/kriging_reference.R meshcore/tests/data
# Writes kriging_points.csv, kriging_reference.csv and kriging_loo.csv.
suppressPackageStartupMessages(library(gstat))
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) > 0) args[1] else "."

set.seed(20240611)
n <- 25
pts <- data.frame(x = round(runif(n, 0, 100), 3), y = round(runif(n, 0, 80), 3))
pts$z <- round(10 + 0.05 * pts$x - 0.03 * pts$y + sin(pts$x / 15) * 2 + cos(pts$y / 12) + rnorm(n, 0, 0.3), 4)
pts$id <- seq_len(n)
write.csv(pts[, c("x", "y", "z", "id")], file.path(out, "kriging_points.csv"), row.names = FALSE, quote = FALSE)

# The grid: 5 rows from y = 0 to 80, 6 columns from x = 0 to 100; a block is one cell.
nodes <- expand.grid(col = 0:5, row = 0:4)
nodes$x <- nodes$col * 20
nodes$y <- nodes$row * 20
cell <- 20

# The 3 x 3 Gauss-Legendre discretisation of a block with the library's
# abscissae (0.112701665, 0.5, 0.887298335 of each side) and weights.
# gstat stores the weights in single precision and rounds each product of two
# again, so its block-to-block means (and the block deviations) differ from the
# library's exact-weight ones by a few parts in 1e8; the estimates do not.
t <- c(-0.387298335, 0, 0.387298335)
edge <- 40 / 324
wt <- matrix(c(25 / 324, edge, 25 / 324, edge, 64 / 324, edge, 25 / 324, edge, 25 / 324), 3, 3)
block <- expand.grid(x = t * cell, y = t * cell)
block$weights <- as.vector(wt)

# Each variogram as the library's records (type,scale,param,angle,range1,range2
# per component, ';' between components) and in gstat's terms. gstat's anisotropy angle is clockwise from
# north and its ratio minor / major; ours counter-clockwise from east with
# both ranges given. gstat's wave model is scaled otherwise and stays out.
# Linear and power scale with the range: psill = C / R^p.
models <- list(
    sph_aniso = list(rec = "8,2,0,30,60,30;4,0,0.3,0,1,1",
                     vg = vgm(2, "Sph", 60, anis = c(60, 0.5), add.to = vgm(0.3, "Nug", 0))),
    exp = list(rec = "0,1.5,0,0,40,40;4,0,0.2,0,1,1", vg = vgm(1.5, "Exp", 40, add.to = vgm(0.2, "Nug", 0))),
    exp50 = list(rec = "0,2,0,0,50,50;4,0,0.1,0,1,1", vg = vgm(2, "Exp", 50, add.to = vgm(0.1, "Nug", 0))),
    gau = list(rec = "1,1,0,0,30,30;4,0,0.1,0,1,1", vg = vgm(1, "Gau", 30, add.to = vgm(0.1, "Nug", 0))),
    sph = list(rec = "8,2,0,0,70,70;4,0,0.2,0,1,1", vg = vgm(2, "Sph", 70, add.to = vgm(0.2, "Nug", 0))),
    pow = list(rec = "5,0.05,1.5,0,1,1;4,0,0.1,0,1,1", vg = vgm(0.05, "Pow", 1.5, add.to = vgm(0.1, "Nug", 0))),
    lin = list(rec = "2,1,0,0,10,10;4,0,0.1,0,1,1", vg = vgm(0.1, "Lin", 0, add.to = vgm(0.1, "Nug", 0))),
    pen = list(rec = "11,1,0,0,60,60", vg = vgm(1, "Pen", 60)),
    # Block cases go without a nugget: gstat lets it vanish from the block's
    # own mean, while the library averages the nine samples' pairs, coincident
    # ones included, as the point rule says.
    exp_bare = list(rec = "0,1.5,0,0,40,40", vg = vgm(1.5, "Exp", 40)),
    exp50_bare = list(rec = "0,2,0,0,50,50", vg = vgm(2, "Exp", 50)),
    sph_bare = list(rec = "8,2,0,0,70,70", vg = vgm(2, "Sph", 70))
)

# The quadratic terms are columns of their own: gstat takes a block's drift
# terms from the new data as given, so a block gets the block means of x^2
# and y^2 (the centre's plus cell^2 / 12), as the library uses them.
pts$x2 <- pts$x^2
pts$xy <- pts$x * pts$y
pts$y2 <- pts$y^2
drifts <- list(z ~ 1, z ~ x + y, z ~ x + y + x2 + xy + y2)
terms <- function(type) {
    extra <- if (type == 1) cell^2 / 12 else 0
    data.frame(x = nodes$x, y = nodes$y, x2 = nodes$x^2 + extra, xy = nodes$x * nodes$y, y2 = nodes$y^2 + extra)
}

# name, model, drift, type (0 point, 1 block), nmax (0: all data)
cases <- list(
    list("ok_sph_aniso", "sph_aniso", 0, 0, 0),
    list("ok_exp_block", "exp_bare", 0, 1, 0),
    list("uk1_exp", "exp50", 1, 0, 0),
    list("uk1_exp_block", "exp50_bare", 1, 1, 0),
    list("uk2_gau", "gau", 2, 0, 0),
    list("uk2_sph_block", "sph_bare", 2, 1, 0),
    list("ok_pow", "pow", 0, 0, 0),
    list("ok_lin", "lin", 0, 0, 0),
    list("ok_pen", "pen", 0, 0, 0),
    list("ok_exp_near8", "exp", 0, 0, 8),
    list("uk1_sph_near10_block", "sph_bare", 1, 1, 10)
)

fmt <- function(v) formatC(v, digits = 17, format = "g")
rows <- c("case,records,drift,type,nmax,row,col,estimate,variance")
for (c in cases) {
    m <- models[[c[[2]]]]
    nmax <- if (c[[5]] > 0) c[[5]] else Inf
    args <- list(formula = drifts[[c[[3]] + 1]], locations = ~x + y, data = pts, newdata = terms(c[[4]]),
                 model = m$vg, nmax = nmax, debug.level = 0)
    if (c[[4]] == 1) args$block <- block
    k <- do.call(krige, args)
    rows <- c(rows, sprintf("%s,%s,%d,%d,%d,%d,%d,%s,%s", c[[1]], gsub(",", " ", m$rec), c[[3]], c[[4]], c[[5]], nodes$row,
                            nodes$col, fmt(k$var1.pred), fmt(k$var1.var)))
}
writeLines(rows, file.path(out, "kriging_reference.csv"))

# Leave-one-out in data order.
loo <- list(list("ok_sph_aniso", "sph_aniso", 0, 0), list("uk1_exp", "exp50", 1, 0),
            list("uk2_gau", "gau", 2, 0), list("ok_exp_near8", "exp", 0, 8))
rows <- c("case,records,drift,nmax,id,estimate")
for (c in loo) {
    m <- models[[c[[2]]]]
    nmax <- if (c[[4]] > 0) c[[4]] else Inf
    cv <- krige.cv(drifts[[c[[3]] + 1]], ~x + y, pts, m$vg, nmax = nmax, nfold = n, verbose = FALSE,
                   debug.level = 0)
    rows <- c(rows, sprintf("%s,%s,%d,%d,%d,%s", c[[1]], gsub(",", " ", m$rec), c[[3]], c[[4]], pts$id, fmt(cv$var1.pred)))
}
writeLines(rows, file.path(out, "kriging_loo.csv"))
