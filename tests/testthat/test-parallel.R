## The samplers draw only through R's generator, so parallel streams of
## "L'Ecuyer-CMRG" make parallel simulation reproducible.
test_that("parallel streams give the same variates on every run and match serial streams", {
  skip_on_os("windows") # mclapply cannot fork there
  old_kind <- RNGkind()
  old_seed <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
  on.exit({
    RNGkind(old_kind[1], old_kind[2], old_kind[3])
    if (!is.null(old_seed)) assign(".Random.seed", old_seed, globalenv())
  })
  draw <- function(i) list(fisher = rFNCHypergeo(200, 30, 40, 20, 0.5 * i),
                           wallenius = rWNCHypergeo(200, 30, 40, 20, 0.5 * i))
  run <- function() {
    set.seed(123, kind = "L'Ecuyer-CMRG")
    parallel::mclapply(1:4, draw, mc.cores = 2, mc.preschedule = FALSE, mc.set.seed = TRUE)
  }
  a <- run()
  expect_identical(run(), a)
  # Job i runs on stream i after the seed; the same streams drawn here, one
  # after another, give the same variates.
  set.seed(123, kind = "L'Ecuyer-CMRG")
  stream <- get(".Random.seed", globalenv())
  serial <- lapply(1:4, function(i) {
    stream <<- parallel::nextRNGStream(stream)
    assign(".Random.seed", stream, globalenv())
    draw(i)
  })
  expect_identical(a, serial)
  expect_false(identical(a[[1]]$fisher, a[[2]]$fisher))
})
