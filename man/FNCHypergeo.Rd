\name{FNCHypergeo}
\alias{FNCHypergeo}
\alias{dFNCHypergeo}
\alias{pFNCHypergeo}
\alias{qFNCHypergeo}
\alias{momentsFNCHypergeo}
\alias{meanFNCHypergeo}
\alias{varFNCHypergeo}
\alias{modeFNCHypergeo}
\title{Fisher's Noncentral Hypergeometric Distribution}
\description{
  Probabilities, cumulative probabilities, quantiles, mean, variance and
  mode of Fisher's noncentral hypergeometric distribution: biased sampling
  from an urn of two colors, or the distribution of a cell of a 2 x 2 table
  with given margins and a given odds ratio.
}
\usage{
dFNCHypergeo(x, m1, m2, n, odds, precision = NULL, log = FALSE)
pFNCHypergeo(q, m1, m2, n, odds, precision = NULL, lower.tail = TRUE,
             log.p = FALSE)
qFNCHypergeo(p, m1, m2, n, odds, precision = NULL, lower.tail = TRUE,
             log.p = FALSE)
momentsFNCHypergeo(m1, m2, n, odds, precision = NULL, moment = 1)
meanFNCHypergeo(m1, m2, n, odds, precision = NULL)
varFNCHypergeo(m1, m2, n, odds, precision = NULL)
modeFNCHypergeo(m1, m2, n, odds)
}
\arguments{
  \item{x, q}{vector of numbers of items of the first color taken (whole
    numbers; \code{NA} gives \code{NA}).}
  \item{p}{vector of probabilities.}
  \item{m1}{number of items of the first color in the urn.}
  \item{m2}{number of items of the second color in the urn.}
  \item{n}{number of items taken, at most \code{m1 + m2}.}
  \item{odds}{weight of an item of the first color relative to one of the
    second color (the odds ratio of a 2 x 2 table); non-negative and finite.}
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
  \code{n} items are taken. \eqn{X} is the number of items of the first
  color among them; its support is \code{max(0, n - m2)} to
  \code{min(n, m1)}, and
  \deqn{P(X = x) \propto {m_1 \choose x}{m_2 \choose n-x}\,\omega^x.}{P(X = x) proportional to choose(m1, x) choose(m2, n - x) odds^x.}
  This is the central hypergeometric distribution of \code{\link{dhyper}}
  weighted by the odds of the items taken, and also the conditional
  distribution of a cell of a 2 x 2 table given its margins when the odds
  ratio is \code{odds}: this is the distribution behind Fisher's exact
  test. With \code{odds = 1} it is the central hypergeometric distribution;
  with \code{odds = 0} all items taken are of the second color.

  With \code{precision = NULL}, \code{dFNCHypergeo}, \code{pFNCHypergeo}
  and \code{qFNCHypergeo} are accurate to 1e-9 relative (typically near
  1e-12) for every value the double range holds, and on the log scale far below it: each
  term is a product of two binomial probabilities centred at the mode, in
  Loader's saddle-point form, so that urns of up to 2e9 items keep their
  accuracy; the normalising sum and both tails are summed from the mode
  outward by term ratios, with a bound on what is left. The tail that holds
  less than half the mass is always summed; the other is its complement.
  \code{qFNCHypergeo} then inverts \code{pFNCHypergeo} exactly:
  \code{qFNCHypergeo(pFNCHypergeo(x, ...), ...)} is \code{x} wherever
  \code{pFNCHypergeo} tells \code{x} from \code{x - 1}, and \code{p = 0}
  and \code{p = 1} give the ends of the support.

  A \code{precision} given selects the faster probability tables of that
  accuracy, as follows; the log scale is then the logarithm of their values.
  \code{precision} is an absolute tolerance: probabilities are accurate to
  about \code{precision} (usually much better), and values far below it in
  the tails may be returned with a large relative error or as 0. The
  normalising sum runs outward from the mean until its terms fall below
  \code{precision / 10} of the term at the mean. Cumulative probabilities,
  quantiles, and point probabilities asked for many \code{x} at once come
  from a table of probabilities around the mode that ends where they fall
  below \code{precision / 1000} of the mode, or after enough standard
  deviations for the mass beyond it to be below \code{precision}.
  \code{precision = 0} runs the tables to the ends of the support: in urns
  of 1e8 items or more that takes seconds to minutes, and it is not more
  accurate than the default, which is the accurate choice.

  Tail probabilities are each summed from their own end, so an upper tail
  is not computed as 1 minus a probability close to 1. Beyond the table,
  \code{pFNCHypergeo} gives exactly 0 or 1. \code{qFNCHypergeo} gives the
  smallest \eqn{x} with \eqn{P(X \le x) \ge p}{P(X <= x) >= p} (with
  \code{lower.tail = FALSE}, with \eqn{P(X > x) \le p}{P(X > x) <= p}); for
  \code{p} within the \code{precision} of 0 or 1 this is the first or the
  last value of the table, the range outside which the probabilities are
  negligible at that \code{precision}, and \code{p = 0} and \code{p = 1}
  give the ends of the support, as \code{\link{qhyper}} does. As there,
  \code{p} is taken some 1000 units in the last place closer to where
  \eqn{x}{x} is found, so that rounding does not move
  \code{qFNCHypergeo(pFNCHypergeo(x, ...), ...)} off \code{x}.

  With \code{precision = NULL}, the mean and the variance are exact to
  double accuracy: the accurate point probabilities are summed outward
  from the mean until what each side leaves, bounded by a geometric series
  (the distribution is log-concave), is below 1e-17 of the sums, and the
  variance is summed about the mean. In urns of 1e9 items this reads some
  2e5 probabilities (some 15 ms).
  With a \code{precision} given, the exact moments sum the table's
  probabilities outward from the mean until they fall below
  \code{precision / 10}. With a \code{precision} of 0.1 or more,
  \code{momentsFNCHypergeo} and its conveniences return a fast
  approximation instead: the mean as the root of
  \eqn{(\omega - 1)\mu^2 - a\mu + \omega m_1 n = 0}{(odds - 1) mu^2 - a mu + odds m1 n = 0}
  with \eqn{a = (m_1 + n)\omega + m_2 - n}{a = (m1 + n) odds + m2 - n}, and a
  variance derived from it. At a \code{precision}, the last exact mean and variance are kept, so
  asking for the variance after the mean of the same distribution costs
  nothing; the kept values are reused for a later call only if they were
  computed at least as precisely as it asks.

  \code{modeFNCHypergeo} gives the largest \eqn{x} with
  \eqn{P(X = x) \ge P(X = x - 1)}{P(X = x) >= P(X = x - 1)}, exactly. When
  two values are equally likely it is the larger one.

  All arguments except \code{lower.tail}, \code{log} and \code{log.p} are
  vectorised and recycled to a common length, as in \code{\link{dhyper}}: a
  likelihood curve over the odds, or over many 2 x 2 tables, is one call,
  and consecutive elements with the same parameters share their work. The
  result keeps the names and dims of \code{x} (or of the first argument as
  long as the result). \code{NA} or \code{NaN} in any argument gives
  \code{NA} in its element (with \code{rhyper}'s warning "NAs produced"
  for random variates). A non-integer \code{x} gives probability 0 with
  a warning; a non-integer \code{q} is rounded down. An element whose
  parameters fail a check (a negative count, more items taken than there
  are, \code{m1 + m2} above 2e9, odds that are negative or infinite, odds 0
  with more items taken than \code{m2}, a \code{precision} outside [0, 1],
  or a \code{p} outside [0, 1]) gives \code{NaN} (\code{NA} for quantiles
  and modes), and the call gives one warning naming the first such element
  and its fault. Outcomes beyond the integer range lie outside every
  support. With a \code{precision} given, a single probability in urns of
  millions of items is computed from logarithms of factorials of the order
  of \eqn{10^7} or more, which limits its relative accuracy to about
  \eqn{10^{-16}}{1e-16} of that size.
}
\value{
  \code{dFNCHypergeo} and \code{pFNCHypergeo} give probabilities,
  \code{qFNCHypergeo} integer quantiles, \code{momentsFNCHypergeo},
  \code{meanFNCHypergeo} and \code{varFNCHypergeo} the mean or variance,
  and \code{modeFNCHypergeo} the integer mode. The length of the result is
  the longest of the arguments, or 0 if any of them has length 0.
}
\references{
  Fisher, R. A. (1935). The logic of inductive inference. \emph{Journal of
  the Royal Statistical Society} \bold{98}, 39--82.

  Loader, C. (2000). Fast and accurate computation of binomial
  probabilities. Technical report, Bell Laboratories.

  Harkness, W. L. (1965). Properties of the extended hypergeometric
  distribution. \emph{Annals of Mathematical Statistics} \bold{36},
  938--945.

  McCullagh, P. and Nelder, J. A. (1989). \emph{Generalized Linear
  Models}, 2nd edition. Chapman and Hall, London.
}
\seealso{
  \code{\link{dhyper}} for the central case; \code{\link{dWNCHypergeo}}
  for Wallenius' distribution, in which the items are taken one at a time.
}
\examples{
## A 2 x 2 table with margins 10 and 15 (first row, second row) and 8
## (first column). Distribution of the top left cell at odds ratio 2:
dFNCHypergeo(0:8, m1 = 10, m2 = 15, n = 8, odds = 2)
## P(cell >= 6) under odds ratio 1 and under odds ratio 2
pFNCHypergeo(5, 10, 15, 8, odds = c(1, 2), lower.tail = FALSE)
## Its mean, variance and mode
momentsFNCHypergeo(10, 15, 8, 2, moment = 1:2)
modeFNCHypergeo(10, 15, 8, 2)
## A 95\% range of the cell count
qFNCHypergeo(c(0.025, 0.975), 10, 15, 8, 2)
## The likelihood of the odds ratio for an observed count of 3
odds <- seq(0.1, 10, 0.1)
plot(odds, dFNCHypergeo(3, 10, 15, 8, odds), type = "l", log = "x",
     ylab = "likelihood")
## With odds 1 it is dhyper
all.equal(dFNCHypergeo(0:8, 10, 15, 8, 1), dhyper(0:8, 10, 15, 8))
## Far tails on the log scale, below the double range
pFNCHypergeo(100, 2000, 2000, 2000, 3, log.p = TRUE)
## The faster tables of a given accuracy
pFNCHypergeo(5, 10, 15, 8, 2, precision = 1e-7, lower.tail = FALSE)
}
\keyword{distribution}
