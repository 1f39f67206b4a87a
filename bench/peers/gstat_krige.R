# Ordinary kriging through R's gstat, the way a user would grid the same
# points: a spherical model with a nugget, each node from its K nearest data.
#   Rscript gstat_krige.R DATA.csv OUT.bin ROWS COLS XMIN XMAX YMIN YMAX NUGGET SILL RANGE K
suppressPackageStartupMessages(library(gstat))
a <- commandArgs(trailingOnly = TRUE)
n <- as.numeric(a[3:12])
data <- read.csv(a[1])
nodes <- expand.grid(x = seq(n[3], n[4], length.out = n[2]), y = seq(n[5], n[6], length.out = n[1]))
model <- vgm(psill = n[8], model = "Sph", range = n[9], nugget = n[7])
k <- krige(z ~ 1, ~ x + y, data = data, newdata = nodes, model = model, nmax = n[10], debug.level = 0)
writeBin(k$var1.pred, a[2])
