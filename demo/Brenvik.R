## A tour of Brenvik: biased urn sampling and quadratic forms in normal
## variables. Run with demo("Brenvik", package = "Brenvik").
library(Brenvik)

## --- Fisher's distribution: the odds ratio of a 2 x 2 table ------------------
## 12 patients were treated and 18 not; 14 of the 30 recovered, 9 of them
## treated. Given these margins, the number X of treated among the recovered
## follows Fisher's noncentral hypergeometric distribution whose odds are the
## odds ratio of recovery between treated and untreated.
tab <- matrix(c(9, 5, 3, 13), 2, dimnames = list(c("treated", "untreated"),
                                                 c("recovered", "not")))
print(tab)
m1 <- 12; m2 <- 18; n <- 14; observed <- 9
## How surprising are 9 or more under no effect (odds ratio 1)? This is the
## one-sided p-value of Fisher's exact test.
print(c(pFNCHypergeo(observed - 1, m1, m2, n, odds = 1, lower.tail = FALSE),
        fisher = fisher.test(tab, alternative = "greater")$p.value))
## The conditional maximum likelihood estimate makes the observed count the
## mean of the distribution, and a 95% interval puts it in either tail.
est <- uniroot(function(w) meanFNCHypergeo(m1, m2, n, w) - observed, c(0.01, 100),
               tol = 1e-10)$root
lower <- uniroot(function(w) pFNCHypergeo(observed - 1, m1, m2, n, w,
                                          lower.tail = FALSE) - 0.025, c(0.01, 100),
                 tol = 1e-10)$root
upper <- uniroot(function(w) pFNCHypergeo(observed, m1, m2, n, w) - 0.025,
                 c(0.01, 1000), tol = 1e-10)$root
## fisher.test solves the same equations, to a coarser tolerance.
ft <- fisher.test(tab)
print(rbind(Brenvik = c(estimate = est, lower = lower, upper = upper),
            fisher.test = c(ft$estimate, ft$conf.int)))
## At the estimate: mean, variance, mode and the central 95% of counts.
print(c(mean = meanFNCHypergeo(m1, m2, n, est), var = varFNCHypergeo(m1, m2, n, est),
        mode = modeFNCHypergeo(m1, m2, n, est),
        q = qFNCHypergeo(c(0.025, 0.975), m1, m2, n, est)))
## The probability function of the count for a few odds ratios.
x <- 0:12
odds <- c(0.5, 1, est, 10)
probs <- sapply(odds, function(w) dFNCHypergeo(x, m1, m2, n, w))
matplot(x, probs, type = "b", pch = 19, lty = 1, col = 1:4, xlab = "treated among recovered",
        ylab = "probability", main = "Fisher's distribution, margins 12/18 and 14")
legend("topleft", sprintf("odds ratio %.3g", odds), col = 1:4, lty = 1, pch = 19)
abline(v = observed, lty = 3)
## The likelihood of the odds ratio is one vectorised call.
w <- exp(seq(log(0.2), log(100), length.out = 200))
plot(w, dFNCHypergeo(observed, m1, m2, n, w), type = "l", log = "x", xlab = "odds ratio",
     ylab = "likelihood of 9 treated", main = "Conditional likelihood")
abline(v = c(lower, est, upper), lty = c(3, 1, 3))

## --- Fisher's and Wallenius' distributions for one urn -----------------------
## 40 red items of weight 2 and 60 white of weight 1, 50 taken. Taken one at a
## time, each draw weighing the items left (Wallenius), or all 50 chosen at
## once with outcomes weighted by the odds (Fisher): the same odds mean
## different things, and Wallenius' distribution lies further from the
## central one here.
x <- 0:40
wal <- dWNCHypergeo(x, m1 = 40, m2 = 60, n = 50, odds = 2)
fis <- dFNCHypergeo(x, m1 = 40, m2 = 60, n = 50, odds = 2)
print(rbind(mean = c(wallenius = meanWNCHypergeo(40, 60, 50, 2),
                     fisher = meanFNCHypergeo(40, 60, 50, 2), central = 50 * 40 / 100),
            mode = c(modeWNCHypergeo(40, 60, 50, 2), modeFNCHypergeo(40, 60, 50, 2),
                     floor(41 * 51 / 102))))
plot(x, wal, type = "h", lwd = 3, col = "firebrick", xlab = "red items taken",
     ylab = "probability", main = "40 red (weight 2), 60 white, 50 taken")
points(x + 0.3, fis, type = "h", lwd = 3, col = "steelblue")
lines(x, dhyper(x, 40, 60, 50), lty = 2)
legend("topleft", c("Wallenius", "Fisher", "central (odds 1)"),
       col = c("firebrick", "steelblue", "black"), lwd = c(3, 3, 1), lty = c(1, 1, 2))

## --- three colors: Fisher's multivariate distribution ------------------------
## A pond holds 20 perch, 30 roach and 25 pike; a net of 30 fish favours
## pike (odds 3) and shuns perch (odds 0.5). Every outcome is a triple of
## counts adding up to 30; its probability is one column of x.
m <- c(perch = 20, roach = 30, pike = 25)
odds <- c(0.5, 1, 3)
print(momentsMFNCHypergeo(m, 30, odds))
## The approximate means and variances cost little for any number of colors.
print(momentsMFNCHypergeo(m, 30, odds, precision = 0.1))
## The joint distribution of perch and roach (pike make up the rest).
grid <- expand.grid(perch = 0:20, roach = 0:30)
grid <- grid[grid$perch + grid$roach <= 30 & grid$perch + grid$roach >= 5, ]
x <- rbind(grid$perch, grid$roach, 30 - grid$perch - grid$roach)
joint <- matrix(NA_real_, 21, 31)
joint[cbind(grid$perch + 1, grid$roach + 1)] <- dMFNCHypergeo(x, m, 30, odds)
print(sum(joint, na.rm = TRUE))
image(0:20, 0:30, joint, col = hcl.colors(40, "YlOrRd", rev = TRUE), xlab = "perch",
      ylab = "roach", main = "Fisher's distribution of a catch of 30 (pike the rest)")
contour(0:20, 0:30, joint, add = TRUE, drawlabels = FALSE, col = "grey40")
points(meanMFNCHypergeo(m, 30, odds)[1], meanMFNCHypergeo(m, 30, odds)[2], pch = 3, lwd = 2)

## --- three colors: Wallenius' multivariate distribution ---------------------
## The same pond fished with a line, one fish at a time: each catch is among
## the fish still in the pond, with the same odds as the net. The means
## differ from those of Fisher's distribution, where the net takes the 30
## at once.
print(rbind(Fisher = meanMFNCHypergeo(m, 30, odds), Wallenius = meanMWNCHypergeo(m, 30, odds),
            central = 30 * m / sum(m)))
print(dMWNCHypergeo(cbind(c(4, 10, 16), c(6, 12, 12)), m, 30, odds))

## --- simulation: the spread of a biased survey sample ------------------------
## A town of 3000 holds 1200 supporters of a plan and 1800 opponents. A street
## survey stops 200 people one after another, and supporters, keen to talk,
## are twice as likely to stop: the count of supporters in the sample follows
## Wallenius' distribution with odds 2. Simulate 20000 surveys.
set.seed(2026)
surveys <- rWNCHypergeo(20000, m1 = 1200, m2 = 1800, n = 200, odds = 2)
## The survey overstates support (40% in the town) and its spread is about
## that of unbiased sampling.
print(rbind(simulated = c(mean = mean(surveys), sd = sd(surveys)),
            exact = c(meanWNCHypergeo(1200, 1800, 200, 2),
                      sqrt(varWNCHypergeo(1200, 1800, 200, 2))),
            unbiased = c(200 * 0.4, sqrt(200 * 0.4 * 0.6 * 2800 / 2999))))
x <- 55:145
hist(surveys, breaks = seq(min(x, surveys) - 0.5, max(x, surveys) + 0.5), freq = FALSE,
     col = "grey85",
     border = "white", xlab = "supporters among 200 asked",
     main = "20000 simulated surveys, supporters twice as willing")
lines(x, dWNCHypergeo(x, 1200, 1800, 200, 2), type = "h", lwd = 2, col = "firebrick")
lines(x, dhyper(x, 1200, 1800, 200), lty = 2)
legend("topright", c("exact (Wallenius)", "unbiased sampling"),
       col = c("firebrick", "black"), lwd = c(2, 1), lty = c(1, 2))
## If instead everyone is asked at once, each agreeing independently with
## supporters at twice the odds, surveys in which exactly 200 agree count
## supporters by Fisher's distribution: simulated and exact quartiles.
print(rbind(simulated = quantile(rFNCHypergeo(20000, 1200, 1800, 200, 2), c(0.25, 0.5, 0.75)),
            exact = qFNCHypergeo(c(0.25, 0.5, 0.75), 1200, 1800, 200, 2)))

## --- odds and urn contents from observed means -------------------------------
## 40 of 100 fish are tagged; catches of 30 hold 16 tagged ones on average, more
## than the 12 of unbiased sampling: how much easier are tagged fish to catch?
print(c(fisher = oddsFNCHypergeo(16, m1 = 40, m2 = 60, n = 30),
        wallenius = oddsWNCHypergeo(16, m1 = 40, m2 = 60, n = 30)))
## The other way round: with known odds 2, how many of 100 are tagged?
print(numWNCHypergeo(c(10, 16, 20), n = 30, N = 100, odds = 2))
## Three species, one catch of 20 from a lake of 50 + 30 + 20 fish.
print(oddsMWNCHypergeo(c(8, 9, 3), m = c(50, 30, 20), n = 20))

## --- p-values of quadratic forms --------------------------------------------
## A kernel association test compares a score statistic with a weighted sum of
## chi-square(1) variables, the weights being the eigenvalues of its kernel.
set.seed(1)
x <- matrix(rnorm(200 * 5), 200, 5)
kernel <- tcrossprod(x) / 5
weights <- eigen(kernel, symmetric = TRUE, only.values = TRUE)$values
weights <- weights[weights > 1e-8 * weights[1]]
score <- sum(weights) + 3 * sqrt(2 * sum(weights^2))
cat("statistic", format(score), "with", length(weights), "weights\n")
print(c(saddle = pqform(score, weights, lower.tail = FALSE),
        davies = pqform(score, weights, lower.tail = FALSE, method = "davies"),
        imhof = pqform(score, weights, lower.tail = FALSE, method = "imhof"),
        farebrother = pqform(score, weights, lower.tail = FALSE, method = "farebrother")))
## The saddlepoint method keeps its relative accuracy far in the tail.
print(pqform(c(4, 40) * score, weights, lower.tail = FALSE, log.p = TRUE))
## Davies' small p-values need an accuracy below them; the trace shows the work done.
p <- pqformDavies(4 * score, weights, lower.tail = FALSE, acc = 1e-12, lim = 1e7)
print(c(p = as.vector(p), attr(p, "trace")[1, c("terms", "bound_calls")]))

## --- random vectors of several colors ----------------------------------------
## A catch of 25 from a lake of 50 trout, 30 perch and 20 pike, perch 2.5 times
## and pike half as likely to be caught as trout, fish taken one at a time.
set.seed(3)
lake <- c(trout = 50, perch = 30, pike = 20)
catches <- rMWNCHypergeo(5000, lake, 25, odds = c(1, 2.5, 0.5))
print(rbind(mean = rowMeans(catches), sd = apply(catches, 1, sd),
            unbiased = 25 * lake / sum(lake)))
