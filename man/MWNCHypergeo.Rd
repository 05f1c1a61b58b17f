\name{MWNCHypergeo}
\alias{MWNCHypergeo}
\alias{dMWNCHypergeo}
\alias{momentsMWNCHypergeo}
\alias{meanMWNCHypergeo}
\alias{varMWNCHypergeo}
\title{Multivariate Wallenius' Noncentral Hypergeometric Distribution}
\description{
  Probabilities of complete outcomes, and the mean and variance of the
  number taken of every color, of Wallenius' noncentral hypergeometric
  distribution for an urn of any number of colors (up to 10000).
}
\usage{
dMWNCHypergeo(x, m, n, odds = rep(1, length(m)), precision = 1e-7, log = FALSE)
momentsMWNCHypergeo(m, n, odds = rep(1, length(m)), precision = 1e-7)
meanMWNCHypergeo(m, n, odds = rep(1, length(m)), precision = 1e-7)
varMWNCHypergeo(m, n, odds = rep(1, length(m)), precision = 1e-7)
}
\arguments{
  \item{x}{an outcome: a vector with the number of items taken of each
    color, or a matrix with one row per color and one column per outcome.
    Every outcome must add up to \code{n}; a column holding \code{NA} gives
    \code{NA}.}
  \item{m}{vector of the numbers of items of each color in the urn; its
    names name the colors of the results.}
  \item{n}{number of items taken, at most \code{sum(m)}.}
  \item{odds}{vector of the weights of the colors, non-negative and
    finite, the positive ones of colors with items within a ratio of
    \eqn{10^{250}}{1e250} of each other; the single value 1 stands for
    equal weights.}
  \item{precision}{the tolerated error of the calculation, a number from 0
    to 1 (see Details).}
  \item{log}{if \code{TRUE}, the logarithms of the probabilities, also far
    below the double range.}
}
\details{
  An urn holds \code{m[i]} items of color \eqn{i}, each of weight
  \code{odds[i]}. The \code{n} items are taken one at a time, and each
  draw chooses among the items still in the urn with probabilities
  proportional to their weights. The outcome \eqn{x} counts the items
  taken of every color, and
  \deqn{P(X = x) = \prod_i {m_i \choose x_i} \int_0^1 \prod_i
    (1 - t^{\omega_i/d})^{x_i}\,dt,\quad d = \sum_i \omega_i (m_i - x_i).}{P(X = x) = prod_i choose(m_i, x_i) * integral from 0 to 1 of prod_i (1 - t^(odds_i/d))^x_i dt, with d = sum_i odds_i (m_i - x_i).}
  With equal odds this is the multivariate central hypergeometric
  distribution; with two colors it is the distribution of
  \code{\link{dWNCHypergeo}} with odds \code{odds[1] / odds[2]}, and
  \code{dMWNCHypergeo} gives that function's values, and the exact
  moments those of \code{\link{meanWNCHypergeo}} and \code{\link{varWNCHypergeo}},
  at their full accuracy
  (also on the log scale, far below the double range), whatever the
  \code{precision}. Unlike
  Fisher's distribution, the probability of an outcome needs no sum over
  the other outcomes. Colors without items or with weight 0 are never
  taken (while items of positive weight remain): their counts are 0 and
  their mean and variance are 0.

  With more colors, \code{dMWNCHypergeo} takes the integral on the log
  scale, whatever the \code{precision}: with \eqn{t = e^{-s}}{t = exp(-s)}
  the integrand times \eqn{s}{s} is log-concave in \eqn{\log s}{log(s)},
  and the trapezoid rule about its peak, whose step is halved until two
  sums agree, gives it to some \eqn{10^{-12}}{1e-12} relative (measured
  against the urn's own recursion over thousands of outcomes, the far
  tails and odds \eqn{10^{9}}{1e9} apart included), and its logarithm far
  below the double range. Its binomial factors are taken in Loader's
  saddle-point form at the peak and as ratios to it at the nodes, so that
  urns of \eqn{10^9}{1e9} items keep their logarithm within
  \eqn{4 \times 10^{-11}}{4e-11} (against the univariate distribution of
  two colors pooled from three, where two share their weight), while the
  logarithms of the binomial coefficients alone would carry
  \eqn{10^{-7}}{1e-7} of rounding. Where no weight is left to take, the
  probability comes from the methods below, which the exact moments use:
  Laplace's method where the integrand has a narrow peak, numerical
  integration otherwise, and exact products for equal odds and when all
  items taken are of one color. In small urns (tens of items) with wide
  peaks that integration is accurate to about \eqn{10^{-7}}{1e-7} relative
  even when a smaller \code{precision} is asked for; probabilities far
  below the precision (under about \eqn{10^{-20}}{1e-20}) may come out as
  0, and with odds far apart a probability can be off by a few percent.

  The exact means and variances (a \code{precision} below 0.1) come from
  one of two methods, whichever is expected to cost less. The first sums
  over all outcomes that matter, found by walking outward from the
  approximate means, color by color, until the probabilities left out add
  up to less than \code{precision}. Each outcome costs one integral, so the
  cost grows steeply with the number of colors that can be taken and the
  spread of each count: three colors of some hundreds of items take
  milliseconds, three colors of \eqn{10^5}{1e5} items about a second (the
  time grows with the product of the counts' standard deviations), and
  six colors with 25 items taken half a second.

  The second, for three or more colors that can be taken, takes the urn
  in continuous time, where every item rings
  at an exponential time with its color's weight as the rate and the first
  \code{n} to ring are taken. The chance that an item is taken, or left,
  and that two items of its color both are, are then single integrals over
  the time it rings, of the chance that fewer than \code{n} (or at least
  \code{n}) of the other items have rung by then: a sum of binomial counts,
  whose distribution is convolved exactly, in positive terms, so that its
  tails keep their digits. Gauss-Kronrod rules on intervals bisected until
  every integral has converged give the means and variances to some
  \eqn{10^{-12}}{1e-12} relative at any \code{precision} below 0.1, and
  variances as small as \eqn{10^{-24}}{1e-24} as well (measured against
  the urn's recursion, and for ten colors against urns whose colors of
  equal weight were pooled). The cost grows with the number of colors
  times \code{n} times the spread of a count, so this method serves many
  colors: ten colors with 30 items taken take some 4 milliseconds, ten with
  300 taken a tenth of a second, thirty with 500 taken a third. A
  variance is the difference of two parts; where they are so much larger
  than it that it could lose \eqn{10^{-9}}{1e-9} of itself (a count that
  the others hold to nearly one value, at odds far apart), the first
  method answers. Both can be interrupted.

  With a \code{precision} of 0.1 or more,
  \code{momentsMWNCHypergeo} and its conveniences return a fast
  approximation instead: the means solve
  \eqn{\mu_i = m_i (1 - e^{t\omega_i})}{mu_i = m_i (1 - exp(t odds_i))}
  with \eqn{\sum_i \mu_i = n}{sum(mu) = n}, and each variance treats its
  color against all the others as in the two-color case. It costs little
  for any number of colors.
}
\value{
  \code{dMWNCHypergeo} gives one probability per outcome, named by the
  columns of \code{x}. \code{momentsMWNCHypergeo} gives a matrix with one
  row per color and the columns \code{mean} and \code{var};
  \code{meanMWNCHypergeo} and \code{varMWNCHypergeo} give its columns as
  vectors, named by \code{names(m)}.
}
\references{
  Wallenius, K. T. (1963). \emph{Biased Sampling: The Non-central
  Hypergeometric Probability Distribution}. Ph.D. thesis, Stanford
  University.

  Chesson, J. (1976). A non-central multivariate hypergeometric
  distribution arising from biased sampling with application to selective
  predation. \emph{Journal of Applied Probability} \bold{13}, 795--797.

  Manly, B. F. J. (1974). A model for certain types of selection
  experiments. \emph{Biometrics} \bold{30}, 281--294.
}
\seealso{
  \code{\link{dWNCHypergeo}} for two colors; \code{\link{dMFNCHypergeo}}
  for Fisher's distribution, where the items are taken all at once;
  \code{\link{oddsMWNCHypergeo}} for estimates of the odds or of the urn
  from observed means.
}
\examples{
## An urn of 5 red, 7 green and 9 blue items with weights 1, 2.5 and 0.3;
## 8 items are taken one by one.
m <- c(red = 5, green = 7, blue = 9)
odds <- c(1, 2.5, 0.3)
dMWNCHypergeo(c(2, 5, 1), m, 8, odds)
## Several outcomes at once, one per column
x <- cbind(c(2, 5, 1), c(3, 3, 2), c(0, 7, 1))
dMWNCHypergeo(x, m, 8, odds)
## Exact means and variances, and the fast approximation
momentsMWNCHypergeo(m, 8, odds)
meanMWNCHypergeo(m, 8, odds, precision = 0.1)
## The first draw: each color with its share of the weight
all.equal(meanMWNCHypergeo(m, 1, odds), m * odds / sum(m * odds))
## Ten colors, 40 items taken: the ring times' integrals, in milliseconds
ten <- c(5, 12, 9, 20, 7, 15, 11, 6, 18, 10)
moments <- momentsMWNCHypergeo(ten, 40, rep(c(0.4, 1, 2.5), c(4, 3, 3)))
all.equal(sum(moments[, "mean"]), 40)
## Equal weights: the multivariate central hypergeometric distribution
all.equal(dMWNCHypergeo(c(2, 3, 3), m, 8),
          prod(choose(m, c(2, 3, 3))) / choose(sum(m), 8))
## Two colors: the univariate distribution with the ratio of the odds
all.equal(dMWNCHypergeo(c(3, 5), c(10, 15), 8, c(2, 1)),
          dWNCHypergeo(3, 10, 15, 8, 2))
}
\keyword{distribution}
