# Reference statistics of a data set, computed independently with R.
# Run from this folder: Rscript data_stats.R
# Writes data_stats_points.csv (x,y,z,id) and data_stats_reference.csv
# (name,value[,value...]), every number with 17 significant digits.
set.seed(20240611)
n <- 200
# Map coordinates in metres, y correlated with x, z a tilted plane with noise.
x <- 500000 + runif(n, 0, 2000)
y <- 4000000 + 0.5 * (x - 500000) + runif(n, 0, 1500)
z <- 100 + 0.01 * (x - 500000) - 0.02 * (y - 4000000) + rnorm(n, 0, 5)
writeLines(sprintf("%.17g,%.17g,%.17g,%d", x, y, z, seq_len(n)), "data_stats_points.csv")
# Read back, so that R works on exactly the doubles the test parses.
points <- read.csv("data_stats_points.csv", header = FALSE, col.names = c("x", "y", "z", "id"))
x <- points$x; y <- points$y; z <- points$z

lines <- character(0)
put <- function(name, ...) {
    values <- c(...)
    lines <<- c(lines, paste(c(name, sprintf("%.17g", values)), collapse = ","))
}

# The ranks are 0-based positions n/4, n/2, 3n/4 (integer division) of the
# sorted values; the variance has divisor n; the trimmed mean drops n/20
# values at each end; the histogram has between 20 and 60 cells.
univariate <- function(prefix, v) {
    m <- length(v)
    s <- sort(v)
    rank <- function(k) s[k + 1]
    med <- rank(m %/% 2)
    lq <- rank(m %/% 4)
    uq <- rank(3 * m %/% 4)
    mean <- sum(v) / m
    var <- sum((v - mean)^2) / m
    sd <- sqrt(var)
    k <- m %/% 20
    nc <- min(max(m %/% 25, 20), 60)
    cell <- pmin(pmax(trunc((v - s[1]) * nc / (s[m] - s[1])), 0), nc - 1)
    put(paste0(prefix, "Minimum"), s[1])
    put(paste0(prefix, "LowerQuartile"), lq)
    put(paste0(prefix, "Median"), med)
    put(paste0(prefix, "UpperQuartile"), uq)
    put(paste0(prefix, "Maximum"), s[m])
    put(paste0(prefix, "Midrange"), (s[1] + s[m]) / 2)
    put(paste0(prefix, "Range"), s[m] - s[1])
    put(paste0(prefix, "InterQuartileRange"), uq - lq)
    put(paste0(prefix, "MedianAbsDev"), sort(abs(v - med))[m %/% 2 + 1])
    put(paste0(prefix, "Mean"), mean)
    put(paste0(prefix, "TrimMean"), mean(s[(k + 1):(m - k)]))
    put(paste0(prefix, "StandardDeviation"), sd)
    put(paste0(prefix, "Variance"), var)
    put(paste0(prefix, "CoefVariation"), sd / mean)
    put(paste0(prefix, "CoefSkewness"), sum((v - mean)^3) / (m * var * sd))
    put(paste0(prefix, "MeanSquare"), sum(v^2) / m)
    put(paste0(prefix, "RootMeanSquare"), sqrt(sum(v^2) / m))
    put(paste0(prefix, "nCells"), nc)
    put(paste0(prefix, "Cells"), tabulate(cell + 1, nc))
}
univariate("X", x)
univariate("Y", y)
univariate("Z", z)

# The plane z = A x + B y + C.
fit <- lm(z ~ x + y)
coefs <- coef(summary(fit))
put("A", coefs["x", "Estimate"]); put("AStdDev", coefs["x", "Std. Error"])
put("B", coefs["y", "Estimate"]); put("BStdDev", coefs["y", "Std. Error"])
put("C", coefs["(Intercept)", "Estimate"]); put("CStdDev", coefs["(Intercept)", "Std. Error"])
correlation <- cov2cor(vcov(fit))
put("ABCorrelation", correlation["x", "y"])
put("ACCorrelation", correlation["x", "(Intercept)"])
put("BCCorrelation", correlation["y", "(Intercept)"])
sse <- sum(residuals(fit)^2)
sst <- sum((z - mean(z))^2)
put("SSE", sse); put("SST", sst); put("SSR", sst - sse)
put("MSR", (sst - sse) / 2); put("MSE", sse / (n - 3))
put("F", summary(fit)$fstatistic[["value"]])
put("R2", summary(fit)$r.squared)
population <- function(a, b) sum((a - mean(a)) * (b - mean(b))) / n
put("XYCovariance", population(x, y)); put("XZCovariance", population(x, z))
put("YZCovariance", population(y, z))
put("XYCorrelation", cor(x, y)); put("XZCorrelation", cor(x, z)); put("YZCorrelation", cor(y, z))

# Nearest neighbours by the full distance matrix.
d <- as.matrix(dist(cbind(x, y)))
diag(d) <- Inf
nearest <- apply(d, 1, which.min)
separation <- d[cbind(seq_len(n), nearest)]
dz <- abs(z - z[nearest])
univariate("S", separation)
univariate("D", dz)
lambda <- n / ((max(x) - min(x)) * (max(y) - min(y)))
put("Lambda", lambda)
put("ClarkEvans", 2 * sqrt(lambda) * mean(separation))
put("Skellam", 2 * n * lambda * pi * mean(separation^2))

writeLines(lines, "data_stats_reference.csv")
