## Sends seeded random malformed and extreme calls to every exported function
## and every registered native routine of Brenvik, in child processes with a
## time limit, so that a crash or a hang is caught and its call written out.
## Calls built from valid arguments are also checked for invalid results: an
## internal error message, NaN or Inf, a probability outside [0, 1], a value
## outside the support.
##
## Usage: Rscript tools/fuzz.R [--lib=PATH] [--seed=1] [--calls=100]
##          [--timeout=60] [--batch=250] [--functions=REGEX] [--out=DIR] [--jobs=1]
## --calls is per function or routine, --timeout the limit in seconds for one
## child's batch, --jobs the number of children run at once (the calls are
## the same for any number). The functions and routines are found at run time from the
## namespace and the registered routines; arguments are generated from their
## names, so new functions are covered without editing this script.
## Exit status 2 when a call crashed or hung, 1 when a call only gave an
## invalid result or was slow, 0 otherwise; DIR/findings.tsv lists each case.

opt <- list(lib = "", seed = "1", calls = "100", timeout = "60", batch = "250",
            functions = ".", out = "", child = "", jobs = "1")
for (a in commandArgs(trailingOnly = TRUE)) {
  kv <- regmatches(a, regexec("^--([a-z]+)=(.*)$", a))[[1]]
  if (length(kv) != 3L || !kv[2] %in% names(opt)) stop("unknown option ", a)
  opt[[kv[2]]] <- kv[3]
}
if (nzchar(opt$lib)) .libPaths(c(opt$lib, .libPaths()))
suppressPackageStartupMessages(library(Brenvik))
ns <- asNamespace("Brenvik")

## ---- Compact printing of a call, so a finding can be pasted back into R ----
show_arg <- function(v) {
  if (is.atomic(v) && length(v) > 20L) {
    u <- unique(v)
    if (length(u) == 1L) return(sprintf("rep(%s, %d)", show_arg(u), length(v)))
    return(sprintf("c(%s, ...)[1:%d]", paste(vapply(v[1:5], show_arg, ""), collapse = ", "),
                   length(v)))
  }
  if (is.double(v) && length(v) && !is.matrix(v))
    return(paste0(if (length(v) != 1L) "c(", paste(sprintf("%.17g", v), collapse = ", "),
                  if (length(v) != 1L) ")"))
  paste(deparse(v, control = c("keepNA", "keepInteger", "digits17")), collapse = " ")
}
show_call <- function(cl) {
  a <- vapply(cl$args, show_arg, "")
  nm <- names(cl$args)
  if (!is.null(nm)) a <- ifelse(nzchar(nm), paste(nm, "=", a), a)
  head <- switch(cl$kind, export = cl$target,
                 call = sprintf(".Call(Brenvik:::C_%s, ", cl$target),
                 C = sprintf(".C(Brenvik:::C_%s, ", cl$target))
  if (cl$kind == "export") sprintf("%s(%s)", head, paste(a, collapse = ", "))
  else sprintf("%s%s)", head, paste(a, collapse = ", "))
}

## ---- Valid arguments, generated from their names ----
rcount <- function() {
  switch(sample(4, 1), sample(0:12, 1), sample(0:3000, 1), sample(0:200000, 1),
         sample(c(0, 1, 2, 1e6, 1e8, 1e9, 2e9), 1))
}
rodds <- function() {
  switch(sample(5, 1), 1, exp(rnorm(1, 0, 2)), exp(rnorm(1, 0, 30)),
         sample(c(0, 5e-324, 1e-310, 2.2250738585072014e-308, 1e-300, 1e-100,
                  1e100, 1e300, 1.7976931348623157e308), 1),
         1 + sample(c(-1, 1), 1) * 10^-sample(3:15, 1))
}
rprec <- function() sample(c(1e-7, 1e-7, 1e-10, 1e-3, 0.05, 0.2), 1)

## One urn: counts that fit 32 bits (m1 + m2 <= 2e9).
runi <- function() {
  m1 <- rcount(); m2 <- rcount()
  if (m1 + m2 > 2e9) m2 <- 2e9 - m1
  n <- if (runif(1) < 0.3) sample(c(0, m1, m2, m1 + m2), 1) else floor(runif(1) * (m1 + m2 + 1))
  list(m1 = m1, m2 = m2, n = min(n, m1 + m2), lo = max(0, n - m2), hi = min(n, m1))
}
## Exact multivariate moments enumerate the urn's outcomes, whose number grows
## as a power of its size: larger urns go with fewer colors, so that a pass
## measures faults rather than that designed cost.
rmulti <- function() {
  k <- sample(c(1:4, 8), 1)
  if (k == 8) return(list(m = m <- sample(0:3, 8, TRUE), n = sample(0:sum(m), 1)))
  big <- if (k <= 2) 1e6 else if (k <= 3) 2000 else 200
  m <- replicate(k, if (runif(1) < 0.7) sample(0:30, 1) else sample(0:big, 1))
  list(m = m, n = floor(runif(1) * (sum(m) + 1)))
}
## An outcome of the multivariate urn: n items spread within m.
rfill <- function(m, n) {
  x <- integer(length(m)); left <- n
  for (i in sample(seq_along(m))) { take <- min(m[i], left); x[i] <- take; left <- left - take }
  x
}

## Valid arguments for an exported function, from its formals.
valid_args <- function(fname) {
  f <- names(formals(get(fname, ns)))
  if ("lambda" %in% f) {                               # quadratic forms
    k <- sample(1:4, 1)
    a <- list(q = sort(rnorm(sample(1:3, 1), 2, 3)), lambda = rnorm(k, 0, 2),
              df = sample(1:4, k, TRUE), ncp = if (runif(1) < 0.5) rep(0, k) else rexp(k))
    if ("sigma" %in% f && runif(1) < 0.3) a$sigma <- rexp(1)
    return(list(args = a[intersect(f, names(a))], urn = NULL))
  }
  if ("m" %in% f) {                                    # multivariate
    u <- rmulti(); k <- length(u$m)
    x <- rfill(u$m, u$n)
    a <- list(m = u$m, n = u$n, odds = if (runif(1) < 0.2) rep(1, k) else
                vapply(1:k, function(i) rodds(), 0),
              x = x, nran = sample(0:5, 1), precision = rprec(),
              mu = x + runif(k, -0.4, 0.4) * (x > 0 & x < u$m))
    if (runif(1) < 0.5) a$mu[] <- x
    a$N <- sum(u$m)
    return(list(args = a[intersect(f, names(a))], urn = u))
  }
  u <- runi()
  mu_num <- runif(sample(1:3, 1), 0, u$n)
  a <- list(m1 = u$m1, m2 = u$m2, n = u$n, odds = rodds(), precision = rprec(),
            x = unique(round(c(u$lo, u$hi, runif(sample(1:4, 1), u$lo - 1, u$hi + 1)))),
            p = c(runif(sample(1:3, 1)), sample(c(0, 1), 1)), nran = sample(0:20, 1),
            lower.tail = runif(1) < 0.7, moment = sample(1:2, 1), N = u$m1 + u$m2,
            mu = if (any(grepl("^odds", fname))) runif(sample(1:3, 1), u$lo, u$hi) else mu_num)
  a$q <- a$x
  list(args = a[intersect(f, names(a))], urn = u)
}

## ---- Malformed values ----
bad_values <- function(name, v) {
  pool <- list(numeric(0), integer(0), NULL, NA, NA_integer_, NaN, Inf, -Inf, -1, -1e10,
               2^31, 2147483647, 2e9, 1e10, "a", TRUE, list(1), 1i, c(1, 2),
               if (length(v)) rep(v, 2), if (length(v)) v[0])
  if (runif(1) < 0.05 && length(v)) pool <- c(pool, list(rep(v, length.out = 1e6)))
  if (name %in% c("precision", "acc", "eps", "epsabs", "epsrel"))
    pool <- c(pool, list(-1, 0, 2, NaN, 1e-300))
  if (grepl("odds", name))
    pool <- c(pool, list(0, 5e-324, 1e-310, 1e300, Inf, 1.7976931348623157e308))
  if (name %in% c("m1", "m2", "n", "N", "m", "x", "q", "nran"))
    pool <- c(pool, list(1.5, 2000000001, -2147483647, .Machine$integer.max))
  # A valid count of 2e9 variates is a result of 8 GB: a test of the
  # machine's memory, not of the code.
  if (name == "nran") pool <- Filter(function(v) !is.numeric(v) || all(v < 1e8), pool)
  pool[[sample(length(pool), 1)]]
}
mutate <- function(args) {
  if (!length(args)) return(args)
  for (j in sample(length(args), min(length(args), sample(1:2, 1)))) {
    b <- bad_values(names(args)[j] %||% "", args[[j]])
    if (is.null(b)) args[j] <- list(NULL) else args[[j]] <- b
  }
  args
}
`%||%` <- function(a, b) if (is.null(a) || !nzchar(a)) b else a

## ---- Oracle for results of valid calls ----
internal_msg <- paste("in function|in class|Inconsistency|LnFac|failed|convergence problem",
                      "peak width|buffer overrun|not supported|Overflow in", sep = "|")
## An urn that takes more items than its colors of nonzero odds hold has no
## distribution, though each argument is valid on its own: the valid-argument
## generator makes these on purpose, and they must be refused.
takes_unweighted <- function(args) {
  a <- function(name) args[[name, exact = TRUE]]  # `$` would take mu for m
  if (is.null(a("odds")) || is.null(a("n"))) return(FALSE)
  if (!is.null(a("m"))) return(a("n") > sum(a("m")[a("odds") != 0]))
  !is.null(a("m2")) && a("odds") == 0 && a("n") > a("m2")
}
check_result <- function(fname, args, urn, res, warned) {
  if (inherits(res, "error")) {
    m <- conditionMessage(res)
    return(if (grepl(internal_msg, m)) paste("internal error:", m) else NULL)
  }
  if (!is.null(urn) && takes_unweighted(args)) {
    v <- if (is.numeric(res)) as.vector(res) else NULL
    # No element (nran = 0) has nothing to refuse, as with rhyper.
    if (is.numeric(res) && !length(v)) return(NULL)
    if (all(is.na(v)) && warned) return(NULL)
    return(paste("not refused: too few items of nonzero odds, and",
                 if (!warned) "no warning" else "a value:",
                 paste(format(utils::head(v, 6), digits = 17), collapse = " ")))
  }
  if (is.list(res) || !is.numeric(res)) return(NULL)
  v <- as.vector(res)
  bad <- function(why) paste0(why, ": ", paste(format(utils::head(v, 6), digits = 17),
                                                collapse = " "))
  isq <- "lambda" %in% names(formals(get(fname, ns)))
  if (isq || grepl("^[dp]", fname)) {
    if (isq && any(is.na(v)) && warned) return(NULL)
    if (any(!is.finite(v))) return(bad("not a finite probability"))
    if (any(v < 0 | v > 1)) return(bad("probability outside [0, 1]"))
    return(NULL)
  }
  if (is.null(urn)) return(NULL)
  if (grepl("^(odds)", fname)) {
    if (any(v < 0, na.rm = TRUE)) return(bad("negative odds"))
    return(NULL)
  }
  if (any(is.nan(v) & !warned)) return(bad("NaN without a warning"))
  if (!is.null(urn$m1)) {
    lo <- urn$lo; hi <- urn$hi
    if (grepl("^num", fname)) {
      w <- !is.na(v)
      if (any(v[w] < -1e-6 * urn$m1 - 1e-9 | v[w] > (urn$m1 + urn$m2) * (1 + 1e-9)))
        return(bad("count outside [0, N]"))
      return(NULL)
    }
    if (grepl("^var", fname) || (grepl("^moments", fname) && isTRUE(args$moment == 2))) {
      hi <- (hi - lo)^2 / 4 * (1 + 1e-9) + 1e-9; lo <- 0   # Popoviciu's bound
    }
    if (any(is.na(v))) return(bad("NA from valid input"))
    tol <- 1e-9 * max(1, abs(hi))
    if (any(v < lo - tol | v > hi + tol)) return(bad(sprintf("value outside [%g, %g]", lo, hi)))
  } else if (grepl("^r", fname) && length(v)) {
    mm <- matrix(v, nrow = length(urn$m))
    if (any(is.na(mm)) || any(mm < 0 | mm > urn$m) || any(colSums(mm) != urn$n))
      return(bad("variate outside the urn"))
  } else if (grepl("^(mean|mode)", fname)) {
    if (any(is.na(v)) || any(v < -1e-9 | v > urn$m + 1e-9)) return(bad("mean outside [0, m]"))
  }
  NULL
}

## ---- Child: run one batch, writing progress and findings as it goes ----
if (nzchar(opt$child)) {
  batch <- readRDS(opt$child)
  prog <- paste0(opt$child, ".progress")
  found <- paste0(opt$child, ".found")
  for (cl in batch) {
    cat(cl$id, format(Sys.time(), "%s"), "\n", file = prog, append = TRUE)
    set.seed(cl$id)
    warned <- FALSE
    t0 <- proc.time()[["elapsed"]]
    res <- tryCatch(withCallingHandlers(
      switch(cl$kind,
             export = do.call(get(cl$target, ns), cl$args),
             call = do.call(.Call, c(list(get(paste0("C_", cl$target), ns)), cl$args)),
             C = do.call(.C, c(list(get(paste0("C_", cl$target), ns)), cl$args))),
      warning = function(w) { warned <<- TRUE; invokeRestart("muffleWarning") }),
      error = function(e) e)
    dt <- proc.time()[["elapsed"]] - t0
    why <- if (cl$valid) check_result(cl$target, cl$args, cl$urn, res, warned)
    for (w in why)
      cat(sprintf("%s\t%s\t%s\n", "invalid", gsub("[\t\n]", " ", w), show_call(cl)),
          file = found, append = TRUE)
    if (dt > 5)
      cat(sprintf("slow\t%.1f s\t%s\n", dt, show_call(cl)), file = found, append = TRUE)
  }
  cat("done\n", file = prog, append = TRUE)
  quit(save = "no", status = 0)
}

## ---- Parent: build the calls ----
set.seed(as.integer(opt$seed))
ncalls <- as.integer(opt$calls)
out <- if (nzchar(opt$out)) opt$out else file.path(tempdir(), "fuzz")
dir.create(out, recursive = TRUE, showWarnings = FALSE)
exports <- sort(grep(opt$functions, getNamespaceExports("Brenvik"), value = TRUE))
exports <- exports[vapply(exports, function(f) is.function(get(f, ns)), TRUE)]
routines <- getDLLRegisteredRoutines("Brenvik")
rcall <- vapply(routines$.Call, function(r) r$name, "")
rcall <- sort(grep(opt$functions, rcall, value = TRUE))
rC <- sort(grep(opt$functions, vapply(routines$.C, function(r) r$name, ""), value = TRUE))
nparam <- c(vapply(routines$.Call, function(r) r$numParameters, 0L),
            vapply(routines$.C, function(r) r$numParameters, 0L))
names(nparam) <- c(vapply(routines$.Call, function(r) r$name, ""),
                   vapply(routines$.C, function(r) r$name, ""))

## Argument lists seen in the tests' own .Call(C_...) lines with constant
## arguments: templates for routines no exported function matches by name.
## The tests' string constants stand in for the member names that internal
## routines take as their first argument.
test_templates <- list()
test_strings <- character()
for (f in list.files("tests/testthat", "\\.R$", full.names = TRUE)) {
  ex <- tryCatch(parse(f, keep.source = FALSE), error = function(e) NULL)
  walk <- function(e) {
    if (is.character(e) && length(e) == 1L) test_strings <<- union(test_strings, e)
    if (is.call(e)) {
      if (identical(e[[1]], as.name(".Call")) && length(e) >= 2L) {
        r <- sub("^.*C_", "", paste(deparse(e[[2]]), collapse = ""))
        a <- tryCatch(lapply(as.list(e)[-(1:2)], eval, envir = baseenv()), error = function(e) NULL)
        if (!is.null(a)) test_templates[[r]] <<- c(test_templates[[r]], list(a))
      }
      for (p in as.list(e)[-1]) if (!missing(p)) walk(p)
    }
  }
  for (e in ex) walk(e)
}

## Argument lists the exported functions hand to .C routines, captured by
## running them once in a copy of the namespace whose .C records its call.
c_templates <- list()
shadow <- new.env(parent = parent.env(ns))
for (nm in ls(ns, all.names = TRUE)) {
  f <- get(nm, ns)
  if (is.function(f) && !is.primitive(f)) environment(f) <- shadow
  assign(nm, f, envir = shadow)
}
assign(".C", function(.NAME, ...) {
  a <- list(...)
  if (length(c_templates[[.NAME$name]]) < 20L)
    c_templates[[.NAME$name]] <<- c(c_templates[[.NAME$name]], list(a))
  base::.C(.NAME, ...)
}, envir = shadow)
for (f in exports) if ("lambda" %in% names(formals(get(f, ns))))
  for (i in 1:10) try(suppressWarnings(do.call(get(f, shadow), valid_args(f)$args)), silent = TRUE)
## The exported functions may reach the .C routines through other routines
## or not at all; the tests' helpers that call them directly are run too,
## with a quadratic form's arguments by the names the helpers use.
qf_names <- list(lambda = "lambda", ncp = c("ncp", "delta", "omega"), df = c("df", "mult", "h"),
                 q = c("c", "x", "q"), sigma = "sigma")
for (f in list.files("tests/testthat", "\\.R$", full.names = TRUE)) {
  ex <- tryCatch(parse(f, keep.source = FALSE), error = function(e) NULL)
  for (e in ex) {
    if (!is.call(e) || !identical(e[[1]], as.name("<-")) || !is.call(e[[3]]) ||
        !identical(e[[3]][[1]], as.name("function")) ||
        !any(grepl(".C(", deparse(e[[3]]), fixed = TRUE))) next
    helper <- eval(e[[3]], new.env(parent = shadow))
    for (i in 1:10) {
      a <- valid_args("qfDavies")$args
      a$q <- a$q[1]
      args <- list()
      for (k in names(qf_names)) {
        hit <- intersect(qf_names[[k]], names(formals(helper)))
        if (length(hit) && !is.null(a[[k]])) args[[hit[1]]] <- a[[k]]
      }
      try(suppressWarnings(do.call(helper, args)), silent = TRUE)
    }
  }
}

## A .C routine cannot know the lengths of its vectors, so its calls keep each
## argument's type and length: doubles take extreme values, integers only
## values that cannot point past an array (0, -1, or smaller).
mutate_c <- function(a) {
  for (j in sample(length(a), sample(1:3, 1))) {
    v <- a[[j]]
    if (!length(v)) next
    i <- sample(length(v), 1)
    if (is.double(v)) v[i] <- sample(c(NA, NaN, Inf, -Inf, 0, -1, 1e300, -1e300, 5e-324, 1e-300), 1)
    else if (is.integer(v)) v[i] <- sample(c(0L, -1L, max(0L, v[i] - 1L)), 1)
    a[[j]] <- v
  }
  a
}

calls <- list(); id <- 0L
add <- function(kind, target, args, valid, urn = NULL) {
  id <<- id + 1L
  calls[[id]] <<- list(id = id, kind = kind, target = target, args = args, valid = valid, urn = urn)
}
for (f in exports) for (i in seq_len(ncalls)) {
  g <- valid_args(f)
  if (runif(1) < 0.5) add("export", f, g$args, TRUE, g$urn)
  else add("export", f, mutate(g$args), FALSE)
}
for (r in rcall) for (i in seq_len(ncalls)) {
  if (r %in% exports && length(formals(get(r, ns))) >= nparam[[r]]) {
    a <- unname(valid_args(r)$args)
    a <- c(a, rep(list(1), nparam[[r]] - length(a)))[seq_len(nparam[[r]])]
  } else if (length(test_templates[[r]])) {
    a <- test_templates[[r]][[sample(length(test_templates[[r]]), 1)]]
  } else {
    # Small urns and points, in the engines' order c(n, m, N, odds, accuracy).
    num <- function() switch(sample(3, 1), c(sort(sample(0:20, 3)), rexp(1), 1e-7),
                             sample(-2:40, sample(1:4, 1), TRUE) + 0, rnorm(sample(1:3, 1)))
    a <- replicate(nparam[[r]], num(), simplify = FALSE)
    if (length(test_strings) && runif(1) < 0.9) a[[1]] <- sample(test_strings, 1)
  }
  # The first argument of a variate routine is the number of variates: keep
  # it to counts whose result fits in memory, as for the exported functions.
  if (grepl("^r[A-Z]", r) && length(a)) names(a) <- c("nran", rep("", length(a) - 1L))
  add("call", r, unname(if (runif(1) < 0.8) mutate(a) else a), FALSE)
}
for (r in rC) for (i in seq_len(ncalls)) {
  tp <- c_templates[[r]]
  if (length(tp)) add("C", r, mutate_c(tp[[sample(length(tp), 1)]]), FALSE)
}
untested_C <- setdiff(rC, names(c_templates))

## ---- Parent: run the batches, restarting after a crash or hang ----
bsize <- as.integer(opt$batch); limit <- as.numeric(opt$timeout)
jobs <- max(1L, as.integer(opt$jobs))
calls <- calls[sample(length(calls))]
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
rscript <- file.path(R.home("bin"), "Rscript")
found <- file.path(out, "findings.tsv")
cat("kind\tdetail\tcall\n", file = found)
## One worker's share of the calls, batch after batch, into its own findings
## file; returns the number of crashes and hangs.
run_share <- function(share, worker) {
  wfound <- file.path(out, sprintf("findings-%02d.tsv", worker))
  file.create(wfound)
  start <- 1L; nb <- 0L; crashes <- 0L
  while (start <= length(share)) {
    nb <- nb + 1L
    batch <- share[start:min(length(share), start + bsize - 1L)]
    bfile <- file.path(out, sprintf("batch%02d-%04d.rds", worker, nb))
    saveRDS(batch, bfile)
    logf <- paste0(bfile, ".log")
    status <- suppressWarnings(system2(rscript, c(shQuote(script), paste0("--lib=", opt$lib),
                                                  paste0("--child=", bfile)),
                                       stdout = logf, stderr = logf, timeout = limit))
    if (file.exists(paste0(bfile, ".found")))
      file.append(wfound, paste0(bfile, ".found"))
    prog <- if (file.exists(paste0(bfile, ".progress"))) readLines(paste0(bfile, ".progress")) else character()
    # A sanitizer that does not halt only writes its report: keep the log.
    report <- grep("runtime error:|ERROR: AddressSanitizer", readLines(logf, warn = FALSE), value = TRUE)
    if (length(report)) {
      crashes <- crashes + 1L
      cat(sprintf("sanitizer\t%s\tsee %s\n", gsub("\t", " ", report[1]), logf), file = wfound,
          append = TRUE)
    }
    if (length(prog) && prog[length(prog)] == "done") {
      unlink(c(bfile, if (!length(report)) logf, paste0(bfile, c(".progress", ".found"))))
      start <- start + length(batch)
      next
    }
    # The child died or was stopped: blame the call it had started last.
    last <- if (length(prog)) strsplit(prog[length(prog)], " ")[[1]] else c(NA, NA)
    k <- if (is.na(last[1])) 1L else which(vapply(batch, `[[`, 0L, "id") == as.integer(last[1]))
    what <- if (identical(status, 124L)) {
      sprintf("hang: still running after %.0f s", as.numeric(Sys.time()) - as.numeric(last[2]))
    } else sprintf("crash: exit status %s; log %s", status, logf)
    crashes <- crashes + 1L
    cat(sprintf("%s\t%s\t%s\n", if (identical(status, 124L)) "hang" else "crash", what,
                show_call(batch[[k]])), file = wfound, append = TRUE)
    start <- start + k
  }
  crashes
}
## With --jobs above 1 the shares run side by side, each in its own children.
shares <- split(calls, rep_len(seq_len(jobs), length(calls)))
crashes <- if (jobs > 1L) {
  sum(unlist(parallel::mclapply(seq_along(shares), function(w) run_share(shares[[w]], w),
                                mc.cores = jobs, mc.preschedule = FALSE)))
} else run_share(calls, 1L)
for (w in seq_along(shares)) {
  wfound <- file.path(out, sprintf("findings-%02d.tsv", w))
  if (file.exists(wfound)) file.append(found, wfound)
  unlink(wfound)
}

f <- read.delim(found, quote = "", stringsAsFactors = FALSE, colClasses = "character")
cat(sprintf("%d calls to %d exported functions, %d .Call and %d .C routines (seed %s)\n",
            length(calls), length(exports), length(rcall), length(rC) - length(untested_C), opt$seed))
if (length(untested_C))
  cat("no call captured for .C routines:", untested_C, "\n")
cat(sprintf("%d findings (%d crashes or hangs), listed in %s\n", nrow(f), crashes, found))
if (nrow(f)) {
  f$fun <- sub("^(\\.C(all)?\\(Brenvik:::C_)?([A-Za-z0-9._]+).*$", "\\3", f$call)
  print(table(f$fun, f$kind))
  for (i in utils::head(seq_len(nrow(f)), 40)) cat(f$kind[i], "|", f$detail[i], "|", f$call[i], "\n")
}
quit(save = "no", status = if (crashes) 2L else if (nrow(f)) 1L else 0L)
