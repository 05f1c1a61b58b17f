\name{WNCHypergeo}
\alias{WNCHypergeo}
\alias{dWNCHypergeo}
\alias{pWNCHypergeo}
\alias{qWNCHypergeo}
\alias{momentsWNCHypergeo}
\alias{meanWNCHypergeo}
\alias{varWNCHypergeo}
\alias{modeWNCHypergeo}
\title{Wallenius' Noncentral Hypergeometric Distribution}
\description{
  Probabilities, cumulative probabilities, quantiles, mean, variance and
  mode of Wallenius' noncentral hypergeometric distribution: biased
  sampling of items one at a time from an urn of two colors.
}
\usage{
dWNCHypergeo(x, m1, m2, n, odds, precision = NULL, log = FALSE)
pWNCHypergeo(q, m1, m2, n, odds, precision = NULL, lower.tail = TRUE,
             log.p = FALSE)
qWNCHypergeo(p, m1, m2, n, odds, precision = NULL, lower.tail = TRUE,
             log.p = FALSE)
momentsWNCHypergeo(m1, m2, n, odds, precision = NULL, moment = 1)
meanWNCHypergeo(m1, m2, n, odds, precision = NULL)
varWNCHypergeo(m1, m2, n, odds, precision = NULL)
modeWNCHypergeo(m1, m2, n, odds, precision = 1e-7)
}
\arguments{
  \item{x, q}{vector of numbers of items of the first color taken (whole
    numbers; \code{NA} gives \code{NA}).}
  \item{p}{vector of probabilities.}
  \item{m1}{number of items of the first color in the urn.}
  \item{m2}{number of items of the second color in the urn.}
  \item{n}{number of items taken, at most \code{m1 + m2}.}
  \item{odds}{weight of an item of the first color relative to one of the
    second color; non-negative and finite.}
  \item{precision}{\code{NULL} (the default, but for the mode) for full
    double accuracy, or the tolerated error of the calculation, a number
    from 0 to 1 (see Details).}
  \item{log, log.p}{if \code{TRUE}, probabilities are given, or \code{p}
    taken, as their natural logarithms.}
  \item{lower.tail}{if \code{TRUE}, probabilities are \eqn{P(X \le x)}{P(X <= x)},
    otherwise \eqn{P(X > x)}.}
  \item{moment}{1 for the mean, 2 for the variance.}
}
\details{
  An urn holds \code{m1} items of the first color, each of weight
  \code{odds}, and \code{m2} items of the second color, each of weight 1.
  \code{n} items are taken one at a time; each draw chooses among the items
  still in the urn with probabilities proportional to their weights.
  \eqn{X} is the number of items of the first color taken; its support is
  \code{max(0, n - m2)} to \code{min(n, m1)}. Unlike Fisher's distribution
  (\code{\link{dFNCHypergeo}}), in which the items are taken at once, here
  the odds of the remaining items change after each draw. With
  \code{odds = 1} both are the central hypergeometric distribution of
  \code{\link{dhyper}}.

  The probability is
  \deqn{P(X = x) = {m_1 \choose x}{m_2 \choose n-x}\int_0^1
    (1 - t^{\omega/d})^x (1 - t^{1/d})^{n-x}\,dt,}{P(X = x) = choose(m1, x) choose(m2, n - x) integral_0^1 (1 - t^(odds/d))^x (1 - t^(1/d))^(n - x) dt,}
  with \eqn{d = \omega(m_1 - x) + m_2 - (n - x)}{d = odds (m1 - x) + m2 - (n - x)}.
  With \code{precision = NULL}, \code{dWNCHypergeo}, \code{pWNCHypergeo}
  and \code{qWNCHypergeo} are accurate to 1e-9 relative (typically near
  1e-12) for every value the double range holds, and on the log scale far below it. With
  \eqn{t = e^{-s}}{t = exp(-s)} the integrand is a product of two binomial
  probabilities, whose logarithm is concave in \eqn{s}; it is computed in
  Loader's saddle-point form and integrated on the log scale by the
  trapezoid rule in \eqn{\log s}{log(s)} about its peak, whose step is
  halved until two sums agree; at \code{odds = 1} the values are
  \code{dhyper}'s. A tail is one integral of the same kind, wherever
  \code{x} lies: if every item is given an exponential waiting time, with
  rate \code{odds} for the first color and 1 for the second, and the items
  are taken in the order their times end, then \eqn{X \le x}{X <= x} exactly
  when the \eqn{(n - x)}{(n - x)}-th item of the second color goes before
  the \eqn{(x + 1)}{(x + 1)}-th of the first, and the tail integrates the
  density of one of these times against a binomial tail probability of the
  other color. In urns of at most 4000 draws times support values the tails
  are sums of the draw-by-draw recursion's probabilities; at
  \code{odds = 1} they are \code{phyper}'s. A tail that holds at most 3/4 of
  the mass is computed directly; the other is its complement, which costs
  it at most a factor 3 of relative accuracy and keeps \code{pWNCHypergeo}
  monotone where both tails are near 1.
  \code{qWNCHypergeo(pWNCHypergeo(x, ...), ...)} is
  \code{x} wherever \code{pWNCHypergeo} tells \code{x} from \code{x - 1},
  and \code{p = 0} and \code{p = 1} give the ends of the support.

  A \code{precision} given selects the faster methods of that accuracy: the
  draw-by-draw recursion when that is cheap, exact product formulas when one
  color is taken at most once, and otherwise Laplace's method with a series
  correction or numerical integration; the log scale is then the logarithm
  of their values.
  \code{precision} is an absolute tolerance: probabilities are accurate to
  about \code{precision} (usually much better), and values far below it in
  the tails may be returned with a large relative error or as 0.
  \code{precision = 0} runs the tables to the ends of the support, which
  in large urns takes seconds to minutes, and is not more accurate than
  the default (a point probability near 1 may be off by 1e-11).
  Cumulative probabilities and quantiles come from a table of probabilities
  around the mean that ends where the probabilities fall below
  \code{precision / 1000}; \code{qWNCHypergeo} at \code{p = 0} and
  \code{p = 1} still gives the ends of the support. The table's
  probabilities add up to 1 only to about the \code{precision}, and
  \code{pWNCHypergeo} above the mean is 1 less the upper sum while the
  table's quantile reads the sums from below; so \code{qWNCHypergeo} at a
  \code{precision} steps back from that quantile while
  \code{pWNCHypergeo} one value lower still reaches \code{p} (within
  1000 units in the last place, as \code{\link{qhyper}} allows), and
  \code{qWNCHypergeo(pWNCHypergeo(x, ...), ...)} is \code{x} there too,
  but within the \code{precision} of 0 or 1.

  With \code{precision = NULL}, the mean and the variance are exact to
  double accuracy: the accurate point probabilities are summed outward
  from the mean until what each side leaves, bounded by a geometric series
  (the distribution is log-concave), is below 1e-17 of the sums, and the
  variance is summed about the mean. In urns of 1e9 items this reads some
  2e5 probabilities (a quarter of a second for Wallenius').
  With a \code{precision} given, the exact moments sum the table's
  probabilities outward from the mean until they fall below
  \code{precision / 10} (which cuts the
  variance short by 1e-3 of itself in urns of 1e9 items at 1e-7); with a
  \code{precision} of 0.1 or more, \code{momentsWNCHypergeo} and its
  conveniences return a fast approximation instead: the mean as the
  solution of \eqn{(1 - \mu/m_1)^{1/\omega} = 1 - (n - \mu)/m_2}{(1 - mu/m1)^(1/odds) = 1 - (n - mu)/m2}
  and a variance derived from it. At a \code{precision}, the last exact mean and variance are
  kept, so asking for the variance after the mean of the same distribution
  costs nothing.

  All arguments except \code{lower.tail}, \code{log} and \code{log.p} are
  vectorised and recycled to a common length, as in \code{\link{dhyper}},
  and follow the rules for names, dims, \code{NA}, non-integer \code{x}
  and elements that fail a check that \code{\link{dFNCHypergeo}} gives.
  The total \code{m1 + m2} may not exceed 2e9.
}
\value{
  \code{dWNCHypergeo} and \code{pWNCHypergeo} give probabilities,
  \code{qWNCHypergeo} the smallest \eqn{x} with \eqn{P(X \le x) \ge p}{P(X <= x) >= p}
  (or with \eqn{P(X > x) \le p}{P(X > x) <= p} for the upper tail) as an
  integer vector, with \code{NA} and a warning for \code{p} outside
  \eqn{[0, 1]}. \code{momentsWNCHypergeo}, \code{meanWNCHypergeo} and
  \code{varWNCHypergeo} give the mean or variance, \code{modeWNCHypergeo}
  the mode as an integer; where two values are equally likely it may be
  either (\code{modeWNCHypergeo(1, 3, 1, 3)} is 0, Fisher's twin gives the
  larger). The length of the result is that of the longest
  argument (0 if any has length 0).
}
\references{
  Wallenius, K. T. (1963). Biased sampling: the noncentral hypergeometric
  probability distribution. Ph.D. thesis, Stanford University.

  Chesson, J. (1976). A non-central multivariate hypergeometric
  distribution arising from biased sampling with application to selective
  predation. \emph{Journal of Applied Probability} \bold{13}, 795--797.

  Manly, B. F. J. (1974). A model for certain types of selection
  experiments. \emph{Biometrics} \bold{30}, 281--294.
}
\seealso{
  \code{\link{dFNCHypergeo}} for Fisher's distribution, \code{\link{dhyper}}.
}
\examples{
## 40 red items of weight 2 and 60 white ones of weight 1; take 30.
dWNCHypergeo(10:15, m1 = 40, m2 = 60, n = 30, odds = 2)
pWNCHypergeo(15, 40, 60, 30, 2, lower.tail = FALSE)
qWNCHypergeo(c(0.05, 0.5, 0.95), 40, 60, 30, 2)
meanWNCHypergeo(40, 60, 30, 2)
varWNCHypergeo(40, 60, 30, 2)
modeWNCHypergeo(40, 60, 30, 2)

## A far tail on the log scale.
pWNCHypergeo(0, 200, 300, 150, 0.2, log.p = TRUE)

## The fast approximation of the mean.
meanWNCHypergeo(40, 60, 30, 2, precision = 0.1)

## With odds 1 it is the central hypergeometric distribution.
all.equal(dWNCHypergeo(0:30, 40, 60, 30, 1), dhyper(0:30, 40, 60, 30))

## Probabilities sum to 1 over the support, for any odds.
sapply(c(0.01, 0.5, 2, 100), function(w) sum(dWNCHypergeo(0:30, 40, 60, 30, w)))
}
\keyword{distribution}
