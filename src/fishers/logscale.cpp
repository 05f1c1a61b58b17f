// Fisher's distribution with two colors at full double accuracy, on the log
// scale. With mu the approximate mean (the root of
// mu (m2 - n + mu) = odds (m1 - mu)(n - mu)), f(x) is proportional to
//   b(x; m1, mu/m1) b(n - x; m2, (n - mu)/m2) exp(x delta),
// two binomial terms centred near the mode and a correction delta that is 0
// up to rounding. Loader's form of each term has its error relative to
// ln f(x) - ln f(mode), not to ln choose(m1, x) (1e10 for 2e9 items).
// The normalising sum and the tails sum term ratios outward from the mode,
// with the remainder of a log-concave tail bounded geometrically. Inside
// that window a probability is its ratio term over the sum; the binomial
// form serves only beyond it, where terms fall below 1e-17 of the mode's.
// At odds 1 the values are R's central hypergeometric ones.
#include "fishers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A tail is complete when its remainder bound falls below this part of it.
const double TAIL_TOL = 1E-17;
// Terms a side of the walk reads on the stack for one x's tails: 64 KB in all.
const int SPLIT_ROOM = 4096;


}  // namespace

// Ratios of neighbouring terms f(y + 1) / f(y) and f(y - 1) / f(y), from
// copies of the urn that a loop keeps in registers. The products of two
// counts stay below 4e18, exact enough in double.
struct CFishersNCHypergeometricLog::Ratios {
  double m1, m2n, n, w;  // m2n = m2 - n
  double num(double y, bool upward) const {
    return upward ? (m1 - y) * (n - y) * w : y * (m2n + y);
  }
  double den(double y, bool upward) const {
    return upward ? (y + 1.) * (m2n + y + 1.) : (m1 - y + 1.) * (n - y + 1.) * w;
  }
  double ratio(double y, bool upward) const { return num(y, upward) / den(y, upward); }
  double up(double y) const { return ratio(y, true); }
  double down(double y) const { return ratio(y, false); }
};

namespace {

typedef CFishersNCHypergeometricLog::Ratios Ratios;

// Four steps outward by one division: with a_j / b_j the ratios of the
// steps, step j is t a_0..a_j b_j+1..b_3 / (b_0..b_3). The two sides of the
// mode run in the two lanes of a pair, so that one instruction serves both;
// a side walked alone fills both lanes with itself, and each lane gives the
// same number either way. Counts of 2e9 keep every product of four within
// the doubles, and odds of at least BLOCK_ODDS keep those with odds in them
// normal.
const double BLOCK_ODDS = 1E-70;

typedef double Pair __attribute__((vector_size(16)));

// The four-lane walk needs x86-64 with AVX2, checked at run time. Without
// FMA in the build no path may fuse a product into a sum, which keeps the
// bits of the two walks equal. Not on Windows, where GCC spills AVX
// registers to a stack it does not align to 32 bytes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__FMA__) && !defined(_WIN32)
#define BRENVIK_WIDE_LANES 1
#else
#define BRENVIK_WIDE_LANES 0
#endif

// Lanes of the walk in use, the machine's unless a test has set them: 0
// until the machine is asked, then 2 or 4.
int walkLanes = 0;

inline bool wideLanes() {
  if (!walkLanes) walkLanes = fishersWalkLanes(0);
  return walkLanes == 4;
}

// Per lane, with sy = -y upward and y downward (sy falls by 1 a step):
// a = (A1 + sy)(A2 + sy) WA and b = (B1 - sy)(B2 - sy) WB. Upward these are
// (m1 - y)(n - y) w and (y + 1)(m2 - n + y + 1); downward y (m2 - n + y)
// and (m1 - y + 1)(n - y + 1) w: the sums are exact integers, so each is
// the single step's numerator or denominator.
template <class V>
struct LaneSet {
  V A1, A2, WA, B1, B2, WB;
};

struct Lanes : LaneSet<Pair> {
  bool up[2];
  // Lane i of L in both lanes.
  Lanes(const Lanes &L, int i)
      : LaneSet<Pair>{{L.A1[i], L.A1[i]}, {L.A2[i], L.A2[i]}, {L.WA[i], L.WA[i]},
                      {L.B1[i], L.B1[i]}, {L.B2[i], L.B2[i]}, {L.WB[i], L.WB[i]}},
        up{L.up[i], L.up[i]} {}
  Lanes(const Ratios &R, bool up0, bool up1) : up{up0, up1} {
    for (int i = 0; i < 2; i++) {
      A1[i] = up[i] ? R.m1 : 0., A2[i] = up[i] ? R.n : R.m2n, WA[i] = up[i] ? R.w : 1.;
      B1[i] = up[i] ? 1. : R.m1 + 1., B2[i] = up[i] ? R.m2n + 1. : R.n + 1., WB[i] = up[i] ? 1. : R.w;
    }
  }
};

// Four values per lane, kept as named members so that they stay in registers.
template <class V>
struct QuadOf {
  V v0, v1, v2, v3;
  QuadOf operator*(const V &t) const { return {t * v0, t * v1, t * v2, t * v3}; }
};
typedef QuadOf<Pair> Quad;

// f at steps 1..4 over f at the start, per lane. Every lane does the same
// operations whatever the width of V, so a term does not depend on which
// path computed it.
template <class V>
inline __attribute__((always_inline)) QuadOf<V> blockOf(const LaneSet<V> &L, const V &sy) {
  V s1 = sy - 1., s2 = sy - 2., s3 = sy - 3.;
  V a0 = (L.A1 + sy) * (L.A2 + sy) * L.WA, b0 = (L.B1 - sy) * (L.B2 - sy) * L.WB;
  V a1 = (L.A1 + s1) * (L.A2 + s1) * L.WA, b1 = (L.B1 - s1) * (L.B2 - s1) * L.WB;
  V a2 = (L.A1 + s2) * (L.A2 + s2) * L.WA, b2 = (L.B1 - s2) * (L.B2 - s2) * L.WB;
  V a3 = (L.A1 + s3) * (L.A2 + s3) * L.WA, b3 = (L.B1 - s3) * (L.B2 - s3) * L.WB;
  V c2 = b3, c1 = b2 * c2, c0 = b1 * c1;
  V inv = 1. / (b0 * c0);
  V p1 = a0 * a1, p2 = p1 * a2;
  return {a0 * c0 * inv, p1 * c1 * inv, p2 * c2 * inv, p2 * a3 * inv};
}

inline __attribute__((always_inline)) Quad block(const Lanes &L, Pair sy) { return blockOf(L, sy); }

// One side of a walk outward from the mode: the next point y, its last
// term t, the steps k taken (blocks of four among them, first) and the sum
// s of their terms; `want` steps out, if any, its term is kept in wanted.
struct Side {
  double y, t, s;
  int k, blocks;
  bool done;
  int want;
  double wanted;
};

Side start(int x0, int want) { return {(double)x0, 1., 0., 0, 0, false, want, 0.}; }

// Whether the rest of a side is below TAIL_TOL of `total`: ratios only fall
// further out, so r, a ratio already taken on that side, bounds the rest by
// a geometric series.
inline bool restNegligible(double t, double r, double total) {
  return r < 1. && t * r <= TAIL_TOL * (1. - r) * total;
}

// A block's terms into a side, lane i of T and K.
inline __attribute__((always_inline)) void takeBlock(Side &S, const Quad &T, double r, int i,
                                                     bool upward, double other, double *out,
                                                     int room) {
  double t0 = T.v0[i], t1 = T.v1[i], t2 = T.v2[i], t3 = T.v3[i];
  if (out && S.k + 4 <= room) out[S.k] = t0, out[S.k + 1] = t1, out[S.k + 2] = t2, out[S.k + 3] = t3;
  switch (S.want - S.k) {
    case 1: S.wanted = t0; break;
    case 2: S.wanted = t1; break;
    case 3: S.wanted = t2; break;
    case 4: S.wanted = t3; break;
    default: break;
  }
  S.s += (t0 + t1) + (t2 + t3);
  S.t = t3, S.y += upward ? 4. : -4., S.k += 4, S.blocks++;
  S.done = restNegligible(t3, r, 1. + S.s + other);
}

// Term j (1 to 4) of a block, in lane i.
inline double pick(const Quad &T, int j, int i) {
  return j == 1 ? T.v0[i] : j == 2 ? T.v1[i] : j == 3 ? T.v2[i] : T.v3[i];
}

// Whether a side may take a block: four steps left before `end`, and odds
// that keep the block's products normal.
inline bool roomForBlock(const Side &S, bool upward, double end, bool useBlocks) {
  return useBlocks && !S.done && (upward ? S.y + 4. <= end : S.y - 4. >= end);
}

// `blocks` blocks of one side (lane 0 of L) from sy, whose start term is
// t, by the walk's products: their terms into out if it is given. Returns
// the last. Two blocks go in the two lanes at once.
inline double sideBlocksPairs(const Lanes &L, double sy, double t, int blocks, double *out) {
  for (int q = 0; q < blocks; q += 2, sy -= 8.) {
    Quad K = block(L, Pair{sy, sy - 4.});
    for (int j = 0; j < 2 && q + j < blocks; j++) {
      if (out) out[0] = t * K.v0[j], out[1] = t * K.v1[j], out[2] = t * K.v2[j];
      t = t * K.v3[j];
      if (out) out[3] = t, out += 4;
    }
  }
  return t;
}

#if BRENVIK_WIDE_LANES
typedef double Wide __attribute__((vector_size(32)));

// Lane 0 of L in four lanes.
__attribute__((target("avx2"), always_inline)) inline LaneSet<Wide> oneSide(const Lanes &L) {
  const double a1 = L.A1[0], a2 = L.A2[0], wa = L.WA[0], b1 = L.B1[0], b2 = L.B2[0], wb = L.WB[0];
  LaneSet<Wide> W = {Wide{a1, a1, a1, a1}, Wide{a2, a2, a2, a2}, Wide{wa, wa, wa, wa},
                     Wide{b1, b1, b1, b1}, Wide{b2, b2, b2, b2}, Wide{wb, wb, wb, wb}};
  return W;
}

// Four blocks of one side in the four lanes from sy, whose start term is
// t, each started from the last term of the one before; r is the last
// block's first ratio.
__attribute__((target("avx2"), always_inline)) inline QuadOf<Wide> fourBlocks(
    const LaneSet<Wide> &W, double sy, double t, double &r) {
  QuadOf<Wide> K = blockOf(W, Wide{sy, sy - 4., sy - 8., sy - 12.});
  double t1 = t * K.v3[0], t2 = t1 * K.v3[1], t3 = t2 * K.v3[2];
  r = K.v0[3];
  return K * Wide{t, t1, t2, t3};
}

__attribute__((target("avx2"))) double sideBlocksWide(const Lanes &L, double sy, double t,
                                                      int blocks, double *out) {
  const LaneSet<Wide> W = oneSide(L);
  int q = 0;
  for (double r; q + 4 <= blocks; q += 4, sy -= 16.) {
    QuadOf<Wide> T = fourBlocks(W, sy, t, r);
    for (int i = 0; out && i < 4; i++, out += 4)
      out[0] = T.v0[i], out[1] = T.v1[i], out[2] = T.v2[i], out[3] = T.v3[i];
    t = T.v3[3];
  }
  return sideBlocksPairs(L, sy, t, blocks - q, out);
}
#endif

inline double sideBlocks(const Lanes &L, double sy, double t, int blocks, double *out) {
#if BRENVIK_WIDE_LANES
  if (blocks >= 4 && wideLanes()) return sideBlocksWide(L, sy, t, blocks, out);
#endif
  return sideBlocksPairs(L, sy, t, blocks, out);
}

// Term `steps` (1 or more, within the blocks) out of a block walk from sy,
// whose first term is t, in lane 0 of L.
double blockTerm(const Lanes &L, double sy, double t, int steps) {
  int before = (steps - 1) / 4;
  t = sideBlocks(L, sy, t, before, nullptr);
  sy -= 4. * before;
  return t * pick(block(L, Pair{sy, sy}), steps - 4 * before, 0);
}

// What the groups of a walk keep besides their lanes: the steps taken
// since k0, the group that holds each side's wanted term and where it
// began, and whether a side's rest has become negligible.
struct Groups {
  int k0, k, wantA, wantB;
  Pair atWant, tWant;
  bool doneA = false, doneB = false;
  Groups(const Side &A, const Side &B, bool pair, Pair t)
      : k0(A.k), k(A.k), wantA(A.want > k0 ? (A.want - 1 - k0) / 16 : -1),
        wantB(pair && B.want > k0 ? (B.want - 1 - k0) / 16 : -1), atWant(t), tWant(t) {}
  // Group g begins at sy with terms t.
  void begin(int g, Pair sy, Pair t) {
    if (g == wantA) atWant[0] = sy[0], tWant[0] = t[0];
    if (g == wantB) atWant[1] = sy[1], tWant[1] = t[1];
  }
  // After a group, with ty its last terms, r the first ratios of its last
  // block and Sg the sums with it: false drops it, for a term that left the
  // normal doubles. Else it is taken into t, S and k, and `more` tells
  // whether both sides still walk.
  bool close(Pair ty, Pair r, Pair Sg, bool pair, double other, Pair &t, Pair &S, bool &more) {
    if (ty[0] < 1E-300 || ty[1] < 1E-300) return false;
    const Pair tol = {TAIL_TOL, TAIL_TOL}, one = {1., 1.};
    S = Sg, t = ty, k += 16;
    double total = 1. + S[0] + (pair ? S[1] : other);
    Pair rest = t * r, bound = tol * (one - r) * total;
    doneA = r[0] < 1. && rest[0] <= bound[0];
    doneB = r[1] < 1. && rest[1] <= bound[1];
    more = !(doneA || (pair && doneB));
    return true;
  }
  // Both sides' state after the groups; a wanted term is rebuilt from the
  // start of its group.
  void finish(const Lanes &L, Side &A, Side &B, bool pair, Pair t, Pair S) const {
    const bool upA = L.up[0], upB = L.up[1];
    if (A.want > k0 && A.want <= k) {
      const Lanes LA(L, 0);
      A.wanted = blockTerm(LA, atWant[0], tWant[0], A.want - k0 - 16 * wantA);
    }
    if (B.want > k0 && B.want <= k && pair) {
      const Lanes LB(L, 1);
      B.wanted = blockTerm(LB, atWant[1], tWant[1], B.want - k0 - 16 * wantB);
    }
    double steps = k - k0;
    A.y += upA ? steps : -steps, A.t = t[0], A.s = S[0], A.k = k, A.blocks = k / 4, A.done = doneA;
    if (pair)
      B.y += upB ? steps : -steps, B.t = t[1], B.s = S[1], B.k = k, B.blocks = k / 4, B.done = doneB;
  }
};

// Groups of four blocks, sixteen steps, while `groups` last: lane 0 walks
// side A, lane 1 side B, which is A again when a side walks alone (pair
// false, and `other` the sum of the side done). The checks for the end,
// for terms leaving the doubles and for a negligible rest cost as much as
// a block, so they are made once a group, on its last term (terms only
// fall further out); a group that fails them is left to the blocks and
// steps that follow, from where it began. The sides must have taken only
// blocks so far, and as many as each other.
template <bool STORE>
void groupWalkPairs(const Lanes &L, Side &A, Side &B, bool pair, double other, int groups,
                    double *outA, double *outB, int room) {
  const Pair four = {4., 4.};
  Pair sy = {L.up[0] ? -A.y : A.y, L.up[1] ? -B.y : B.y}, t = {A.t, B.t}, S = {A.s, B.s};
  Groups G(A, B, pair, t);
  const int &k = G.k;
  for (int g = 0; g < groups; g++) {
    G.begin(g, sy, t);
    auto step = [&](Pair at, Pair from, int i, Pair &sum) __attribute__((always_inline)) {
      Quad K = block(L, at), T = K * from;
      if (STORE && k + i + 4 <= room) {
        outA[k + i] = T.v0[0], outA[k + i + 1] = T.v1[0];
        outA[k + i + 2] = T.v2[0], outA[k + i + 3] = T.v3[0];
        if (pair) {
          outB[k + i] = T.v0[1], outB[k + i + 1] = T.v1[1];
          outB[k + i + 2] = T.v2[1], outB[k + i + 3] = T.v3[1];
        }
      }
      sum += (T.v0 + T.v1) + (T.v2 + T.v3);
      return std::make_pair(T.v3, K.v0);
    };
    Pair Sg = S;
    auto b0 = step(sy, t, 0, Sg);
    auto b1 = step(sy - four, b0.first, 4, Sg);
    auto b2 = step(sy - 2. * four, b1.first, 8, Sg);
    auto b3 = step(sy - 3. * four, b2.first, 12, Sg);
    bool more;
    if (!G.close(b3.first, b3.second, Sg, pair, other, t, S, more)) break;
    sy -= 4. * four;
    if (!more) break;
  }
  G.finish(L, A, B, pair, t, S);
}

#if BRENVIK_WIDE_LANES
// The same walk with four lanes: the blocks of sixteen steps go two at a
// time, up and down at steps 1-4 in the low lanes and 5-8 in the high,
// whose start is the low lanes' last term; a side alone takes all four
// blocks at once, as sideBlocks does. Every term, product and sum is that
// of the two-lane walk, in its order, so either gives the same bits.

// Eight steps of each lane pair from `at` (steps 1-4 in the low lanes,
// 5-8 in the high), whose start terms are `from`: the terms go to the
// outputs at k while they fit, and the two blocks' sums onto `sum` one
// after the other. Returns the last terms and the second block's first
// ratios.
template <bool STORE>
__attribute__((target("avx2"), always_inline)) inline std::pair<Pair, Pair> wideStep(
    const LaneSet<Wide> &W, Wide at, Pair from, Pair &sum, double *outA, double *outB, int k,
    int room, bool pair) {
  QuadOf<Wide> K = blockOf(W, at);
  Pair mid = from * Pair{K.v3[0], K.v3[1]};
  QuadOf<Wide> T = K * Wide{from[0], from[1], mid[0], mid[1]};
  for (int h = 0; STORE && h < 2 && k + 4 * h + 4 <= room; h++) {
    int i = k + 4 * h;
    outA[i] = T.v0[2 * h], outA[i + 1] = T.v1[2 * h];
    outA[i + 2] = T.v2[2 * h], outA[i + 3] = T.v3[2 * h];
    if (pair) {
      outB[i] = T.v0[2 * h + 1], outB[i + 1] = T.v1[2 * h + 1];
      outB[i + 2] = T.v2[2 * h + 1], outB[i + 3] = T.v3[2 * h + 1];
    }
  }
  Wide part = (T.v0 + T.v1) + (T.v2 + T.v3);
  sum += Pair{part[0], part[1]};
  sum += Pair{part[2], part[3]};
  return std::make_pair(Pair{T.v3[2], T.v3[3]}, Pair{K.v0[2], K.v0[3]});
}

template <bool STORE>
__attribute__((target("avx2"))) void groupWalkWide(const Lanes &L, Side &A, Side &B, bool pair,
                                                   double other, int groups, double *outA,
                                                   double *outB, int room) {
  Pair sy = {L.up[0] ? -A.y : A.y, L.up[1] ? -B.y : B.y}, t = {A.t, B.t}, S = {A.s, B.s};
  Groups G(A, B, pair, t);
  if (!pair) {
    // A side alone: the group's four blocks in the four lanes, summed in
    // their order.
    const LaneSet<Wide> W1 = oneSide(L);
    double sy1 = sy[0];
    for (int g = 0; g < groups; g++) {
      G.begin(g, Pair{sy1, sy1}, t);
      double r;
      QuadOf<Wide> T = fourBlocks(W1, sy1, t[0], r);
      for (int i = 0; STORE && i < 4 && G.k + 4 * i + 4 <= room; i++) {
        int j = G.k + 4 * i;
        outA[j] = T.v0[i], outA[j + 1] = T.v1[i], outA[j + 2] = T.v2[i], outA[j + 3] = T.v3[i];
      }
      Wide part = (T.v0 + T.v1) + (T.v2 + T.v3);
      double s = S[0];
      s += part[0], s += part[1], s += part[2], s += part[3];
      double ty = T.v3[3];
      bool more;
      if (!G.close(Pair{ty, ty}, Pair{r, r}, Pair{s, s}, false, other, t, S, more)) break;
      sy1 -= 16.;
      if (!more) break;
    }
    return G.finish(L, A, B, pair, t, S);
  }
  const LaneSet<Wide> W = {
      {L.A1[0], L.A1[1], L.A1[0], L.A1[1]}, {L.A2[0], L.A2[1], L.A2[0], L.A2[1]},
      {L.WA[0], L.WA[1], L.WA[0], L.WA[1]}, {L.B1[0], L.B1[1], L.B1[0], L.B1[1]},
      {L.B2[0], L.B2[1], L.B2[0], L.B2[1]}, {L.WB[0], L.WB[1], L.WB[0], L.WB[1]}};
  Wide sy4 = {sy[0], sy[1], sy[0] - 4., sy[1] - 4.};
  for (int g = 0; g < groups; g++) {
    G.begin(g, Pair{sy4[0], sy4[1]}, t);
    Pair Sg = S;
    auto b0 = wideStep<STORE>(W, sy4, t, Sg, outA, outB, G.k, room, pair);
    auto b1 = wideStep<STORE>(W, sy4 - 8., b0.first, Sg, outA, outB, G.k + 8, room, pair);
    bool more;
    if (!G.close(b1.first, b1.second, Sg, pair, other, t, S, more)) break;
    sy4 -= 16.;
    if (!more) break;
  }
  G.finish(L, A, B, pair, t, S);
}
#endif

template <bool STORE>
void groupWalk(const Lanes &L, Side &A, Side &B, bool pair, double other, int groups,
               double *outA, double *outB, int room) {
#if BRENVIK_WIDE_LANES
  if (wideLanes()) return groupWalkWide<STORE>(L, A, B, pair, other, groups, outA, outB, room);
#endif
  groupWalkPairs<STORE>(L, A, B, pair, other, groups, outA, outB, room);
}

// The rest of one side, by groups and blocks while they fit and its terms
// stay normal, then by single steps: a term that would leave the normal
// doubles stays out, and so does the rest once it is negligible against
// 1 + both sides' sums.
template <bool STORE>
void finishSide(const Ratios &R, Side &side, bool upward, double end, double other,
                double *out = nullptr, int room = 0) {
  Side S = side;
  bool useBlocks = R.w >= BLOCK_ODDS && S.k == 4 * S.blocks;
  if (roomForBlock(S, upward, end, useBlocks)) {
    const Lanes L(R, upward, upward);
    int groups = (int)((upward ? end - S.y : S.y - end) / 16.);
    if (groups > 0) groupWalk<STORE>(L, S, S, false, other, groups, out, nullptr, room);
    while (roomForBlock(S, upward, end, true)) {
      double sy = upward ? -S.y : S.y;
      Quad K = block(L, Pair{sy, sy}), T = K * Pair{S.t, S.t};
      if (T.v3[0] < 1E-300) break;
      takeBlock(S, T, K.v0[0], 0, upward, other, STORE ? out : nullptr, room);
    }
  }
  while (!S.done && (upward ? S.y < end : S.y > end)) {
    double r = R.ratio(S.y, upward), next = S.t * r;
    if (next < 1E-300) break;
    if (STORE && S.k < room) out[S.k] = next;
    S.t = next, S.y += upward ? 1. : -1., S.k++;
    if (S.k == S.want) S.wanted = next;
    S.s += next;
    S.done = restNegligible(next, r, 1. + S.s + other);
  }
  S.done = true;
  side = S;
}

// Both sides from the mode at once, up in lane 0 and down in lane 1: the
// two chains of products do not wait for each other. Down-side terms go to
// outDown, up-side ones to outUp, while they fit in `room` each.
template <bool STORE>
void walkBoth(const Ratios &Rin, int xlo, int xhi, Side &lower, Side &upper,
              double *outDown = nullptr, double *outUp = nullptr, int room = 0) {
  // Locals, which the stores into the outputs cannot alias.
  const Ratios R = Rin;
  Side D = lower, U = upper;
  if (R.w >= BLOCK_ODDS) {
    const Lanes L(R, true, false);
    int groups = (int)std::min(((double)xhi - U.y) / 16., (D.y - xlo) / 16.);
    if (groups > 0) groupWalk<STORE>(L, U, D, true, 0., groups, outUp, outDown, room);
  }
  finishSide<STORE>(R, D, false, xlo, U.s, outDown, room);
  finishSide<STORE>(R, U, true, xhi, D.s, outUp, room);
  lower = D, upper = U;
}

}  // namespace

int fishersWalkLanes(int lanes) {
  int machine = 2;
#if BRENVIK_WIDE_LANES
  __builtin_cpu_init();  // in case the library's constructors have not run yet
  if (__builtin_cpu_supports("avx2")) machine = 4;
#endif
  if (lanes) walkLanes = lanes >= 4 ? machine : 2;
  return lanes ? walkLanes : machine;
}

CFishersNCHypergeometricLog::CFishersNCHypergeometricLog(int n_, int m1_, int N_, double odds_,
                                                         bool keepTerms, int want)
    : CanonicalUrn(n_, m1_, N_, odds_) {
  // At odds 1 the distribution is the central one, whose values R has
  // without a normalising sum: dhyper's binomial terms at p = n / N, of
  // which the urn's own is the same for every x.
  if (degenerate) return;
  if (central) {
    double dN = (double)m1 + m2;
    pCentral = n / dN, qCentral = (dN - n) / dN;
    urnTerm = Rf_dbinom_raw(n, dN, pCentral, qCentral, 0);
    lnUrnTerm = Rf_dbinom_raw(n, dN, pCentral, qCentral, 1);
    return;
  }

  double dn = n, dm1 = m1, dm2 = m2;
  // (1 - w) mu^2 + B mu - w m1 n = 0 with w <= 1; B < 0 only when w < 1.
  double B = w * (dm1 + dn) + dm2 - dn, C = w * dm1 * dn;
  double D = std::sqrt(B * B + 4. * (1. - w) * C);
  mu = B >= 0. ? 2. * C / (B + D) : (D - B) / (2. * (1. - w));

  // The mode: the largest x with f(x) >= f(x - 1), one step or two from mu.
  // A rounded quotient is at least 1 exactly where its numerator is at
  // least its denominator, so the search needs no division.
  const Ratios R = ratios();
  x0 = (int)std::min(std::max(std::floor(mu), (double)cxMin), (double)cxMax);
  while (x0 < cxMax && R.num(x0, true) >= R.den(x0, true)) x0++;
  while (x0 > cxMin && R.num(x0, false) > R.den(x0, false)) x0--;

  // The normalising sum: terms outward from the mode until the geometric
  // bound on the rest (ratios only fall further out) is below TAIL_TOL of
  // the sum. A term that would leave the normal doubles stays out: beyond
  // the window every value is taken on the log scale. The terms are not
  // kept: a value recomputes its own by the same products, and many values
  // store the window once.
  // A term asked for ahead is kept as the walk passes it.
  bool wanted = want >= xMin && want <= xMax;
  int y = wanted && swap ? n - want : want;
  wanted = wanted && y != x0;
  Side lower = start(x0, wanted && y < x0 ? x0 - y : -1);
  Side upper = start(x0, wanted && y > x0 ? y - x0 : -1);
  // The one x whose tails are asked, as the split between the two sums
  // that its lower and upper tails read: x canonical, or n - x - 1.
  int split = keepTerms && want >= xMin && want < xMax ? (swap ? n - want - 1 : want) : NO_X;
  int room = 0;
  if (split != NO_X) {
    // A window past the inline one, in a wide urn, is some 18 sd wide.
    // Reading its terms for one x once they are walked costs less than
    // keeping them, which takes as long as R's allocation of that much.
    double sd = std::sqrt(varianceFromMean(mu, n, m1, m1 + m2));
    room = (int)std::min(10. * sd + 64., (double)SPLIT_ROOM);
    if (split < x0 - room || split >= x0 + room) room = 0;  // beyond the window, or near
  }
  if (room >= INLINE_TERMS) {
    double down[1 + SPLIT_ROOM], up[1 + SPLIT_ROOM];
    walkBoth<true>(R, cxMin, cxMax, lower, upper, down + 1, up + 1, room);
    down[0] = 1.;
    if (lower.k <= room && upper.k <= room) splitSums(split, down, up, lower.k, upper.k);
  } else if (keepTerms) {
    // Tails read every term of a side: keep a small window as it is walked.
    double upTerms[INLINE_TERMS];
    walkBoth<true>(R, cxMin, cxMax, lower, upper, inlineTerms + 1, upTerms, INLINE_TERMS - 1);
    if (lower.k + upper.k < INLINE_TERMS) {
      inlineTerms[0] = 1.;
      std::copy(upTerms, upTerms + upper.k, inlineTerms + 1 + lower.k);
      terms = inlineTerms;
    }
  } else {
    walkBoth<false>(R, cxMin, cxMax, lower, upper);
  }
  lo = x0 - lower.k, hi = x0 + upper.k;
  tLo = lower.t, tHi = upper.t;
  blocksDown = lower.blocks, blocksUp = upper.blocks;
  if (wanted && y >= lo && y <= hi) wantY = y, wantTerm = y < x0 ? lower.wanted : upper.wanted;
  sum = 1. + lower.s + upper.s;
}

namespace {
// The sum of the window's terms to y from its lower end (lower), or from
// its upper end down to y: down[k] = f(x0 - k), up[k] = f(x0 + k) for
// k >= 1. Inward from the end, smallest terms first, and one order for
// every caller, so that a tail does not depend on which of them summed it.
double windowPart(const double *down, const double *up, int nDown, int nUp, int x0, int y,
                  bool lower) {
  double s = 0.;
  if (lower) {
    for (int i = nDown; i >= std::max(x0 - y, 0); i--) s += down[i];
    for (int i = 1; i <= y - x0; i++) s += up[i];
  } else {
    for (int i = nUp; i >= std::max(y - x0, 1); i--) s += up[i];
    for (int i = 0; i <= x0 - y; i++) s += down[i];
  }
  return s;
}
}  // namespace

void CFishersNCHypergeometricLog::splitSums(int y, const double *down, const double *up,
                                            int nDown, int nUp) {
  // Either part is read only where its end lies in the window.
  if (y < x0 - nDown || y >= x0 + nUp) return;
  splitY = y;
  splitLower = windowPart(down, up, nDown, nUp, x0, y, true);
  splitUpper = windowPart(down, up, nDown, nUp, x0, y + 1, false);
}

double CFishersNCHypergeometricLog::logSum() {
  // Values off the log scale inside the window need only the sum.
  if (lnSum < 0.) lnSum = std::log(sum);
  return lnSum;
}

CFishersNCHypergeometricLog::Ratios CFishersNCHypergeometricLog::ratios() const {
  return {(double)m1, (double)m2 - n, (double)n, w};
}

double CFishersNCHypergeometricLog::walk(int y) const {
  // The constructor's products in its order, so the value is the term it summed.
  const Ratios R = ratios();
  bool upward = y > x0;
  int steps = upward ? y - x0 : x0 - y, blocks = upward ? blocksUp : blocksDown;
  double t = 1., z = x0, d = upward ? 1. : -1.;
  if (blocks > 0 && steps > 0) {
    const Lanes L(R, upward, upward);
    double sy = upward ? -z : z;
    if (steps <= 4 * blocks) return blockTerm(L, sy, t, steps);
    t = sideBlocks(L, sy, t, blocks, nullptr);
    steps -= 4 * blocks, z += 4. * blocks * d;
  }
  for (; steps > 0; steps--, z += d) t = t * R.ratio(z, upward);
  return t;
}

void CFishersNCHypergeometricLog::storeTerms() {
  int k = x0 - lo, len = hi - lo + 1;
  terms = len <= INLINE_TERMS ? inlineTerms : (double *)R_alloc(len, sizeof(double));
  terms[0] = 1.;
  fillSide(false, terms + 1, k);
  fillSide(true, terms + k + 1, hi - x0);
}

void CFishersNCHypergeometricLog::fillSide(bool upward, double *out, int steps) const {
  // walk's products, every term kept.
  const Ratios R = ratios();
  int blocks = upward ? blocksUp : blocksDown;
  double t = 1., z = x0, d = upward ? 1. : -1.;
  if (blocks > 0) {
    t = sideBlocks(Lanes(R, upward, upward), upward ? -z : z, t, blocks, out);
    z += 4. * blocks * d;
  }
  for (int i = 4 * blocks; i < steps; z += d) out[i++] = t = t * R.ratio(z, upward);
}

double CFishersNCHypergeometricLog::term(int y) {
  if (y == wantY) return wantTerm;
  if (!terms) {
    // A few values by products from the mode; more pay for the whole window.
    if (++walks <= 4) return walk(y);
    storeTerms();
  }
  return terms[index(y)];
}

int CFishersNCHypergeometricLog::index(int y) const {
  return y <= x0 ? x0 - y : (x0 - lo) + (y - x0);
}

void CFishersNCHypergeometricLog::prepareLn() {
  lnReady = true;
  double dn = n, dm1 = m1, dm2 = m2;
  // The four factors a = mu, b = m1 - mu, c = n - mu, d = m2 - n + mu, with
  // a d = w b c. Near an end of the support two of them are small offsets
  // of huge counts: formed from mu by subtraction they keep only the digits
  // mu has (2e-7 in 1e9), and m2 ln(d / m2) turns that into 1e-5 far out.
  // So the root is solved for its offset from the nearer end, where the
  // equation's coefficients are exact integers, and each factor is an
  // integer plus or minus that offset, the minus only of at most half its size.
  double width = (double)cxMax - cxMin;
  // From cxMin: a = al + u, d = de + u, b = be - u, c = ga - u, al de = 0.
  double al = cxMin, de = dm2 - dn + cxMin, be = dm1 - cxMin, ga = dn - cxMin;
  double B = al + de + w * (be + ga), C = w * be * ga;
  double u = 2. * C / (B + std::sqrt(B * B + 4. * (1. - w) * C));
  double a, b, c, d;
  if (u <= 0.5 * width) {
    a = al + u, d = de + u, b = be - u, c = ga - u;
  } else {
    // From cxMax: b = be + v, c = ga + v, a = al - v, d = de - v, be ga = 0.
    al = cxMax, de = dm2 - dn + cxMax, be = dm1 - cxMax, ga = dn - cxMax;
    B = al + de + w * (be + ga);
    // B^2 - 4 (1 - w) al de as a sum of non-negative terms.
    double S = be + ga, E = (al - de) * (al - de) + w * (2. * S * (al + de) + w * S * S + 4. * al * de);
    double v = 2. * al * de / (B + std::sqrt(E));
    a = al - v, d = de - v, b = be + v, c = ga + v;
  }
  // Extreme odds may underflow a factor; delta below absorbs any mismatch.
  const double tiny = 1E-300;
  a = std::max(a, tiny), b = std::max(b, tiny), c = std::max(c, tiny), d = std::max(d, tiny);
  p1 = a / dm1, q1 = b / dm1, p2 = c / dm2, q2 = d / dm2;
  // delta multiplies x - x0, up to 1e6 steps within e^-1000 of the mode:
  // five logs of about 20 would leave it 4e-15 off, and ln f 4e-9 there;
  // one log of the product, near 1, keeps it to its few roundings.
  double r = w * (b / a) * (c / d);
  delta = std::isfinite(r) && r > 1E-300
              ? std::log(r)
              : std::log(w) - std::log(a) + std::log(b) + std::log(c) - std::log(d);
  lnf0 = 0.;
  lnf0 = lnf(x0);
}

void CFishersNCHypergeometricLog::prepareEdge(bool upward) {
  // The logarithms of an end's bound, for values on the log scale; a value
  // beyond one end asks only that end.
  restBound(upward);
  if (upward) edgeHiReady = true, lnRHi = std::log(rHi), lnTHi = std::log(tHi);
  else edgeLoReady = true, lnRLo = std::log(rLo), lnTLo = std::log(tLo);
}

double CFishersNCHypergeometricLog::windowSum(int y, bool lower) {
  // From the end of the window on that side, then the mass beyond it, which
  // is small but not negligible for the tails near that end. The running
  // sums of buildTails add in the same order, so a value does not depend on
  // which of the two gave it.
  if (below) return withRest(lower ? below[y - lo] : above[y - lo], !lower);
  if (splitY != NO_X && y == (lower ? splitY : splitY + 1))
    return withRest(lower ? splitLower : splitUpper, !lower);
  if (!terms) storeTerms();
  if (++tailsAsked > 4) {
    buildTails();
    return windowSum(y, lower);
  }
  // terms[k] is f(x0 - k) for k <= x0 - lo, then f(x0 + j) at x0 - lo + j.
  int nDown = x0 - lo;
  return withRest(windowPart(terms, terms + nDown, nDown, hi - x0, x0, y, lower), !lower);
}

double CFishersNCHypergeometricLog::withRest(double s, bool upward) {
  // Where even the bound on the rest is below a quarter of an ulp of s,
  // s + rest rounds to s: the walk beyond the end would not change it.
  if (restBound(upward) < 0x1p-55 * s) return s;
  return s + restBeyond(upward);
}

double CFishersNCHypergeometricLog::restBound(bool upward) {
  // Ratios only fall further out, so each end's first ratio outward bounds
  // every term beyond it, and the rest by a geometric series.
  double &bound = upward ? boundHi : boundLo;
  if (bound < 0.) {
    double &r = upward ? rHi : rLo;
    r = upward ? (hi < cxMax ? up(hi) : 0.) : (lo > cxMin ? down(lo) : 0.);
    bound = r < 1. ? (upward ? tHi : tLo) * r / (1. - r) : R_PosInf;
  }
  return bound;
}

double CFishersNCHypergeometricLog::restBeyond(bool upward) {
  double &rest = upward ? restHi : restLo;
  if (rest < 0.) {
    int end = upward ? hi : lo;
    rest = end == (upward ? cxMax : cxMin) ? 0. : (upward ? tHi : tLo) * beyond(end, upward);
  }
  return rest;
}

void CFishersNCHypergeometricLog::buildTails() {
  int len = hi - lo + 1;
  below = (double *)R_alloc(len, sizeof(double));
  above = (double *)R_alloc(len, sizeof(double));
  if (!terms) storeTerms();
  double s = 0.;
  for (int z = lo; z <= hi; z++) below[z - lo] = s += terms[index(z)];
  s = 0.;
  for (int z = hi; z >= lo; z--) above[z - lo] = s += terms[index(z)];
}

double CFishersNCHypergeometricLog::up(int y) const { return ratios().up(y); }

double CFishersNCHypergeometricLog::down(int y) const { return ratios().down(y); }

double CFishersNCHypergeometricLog::lnf(int x) {
  if (!lnReady) prepareLn();
  return LnBinomialTerm(x, m1)(p1, q1) + LnBinomialTerm((double)n - x, m2)(p2, q2) +
         ((double)x - x0) * delta - lnf0;
}

double CFishersNCHypergeometricLog::extended(int y) {
  // Near the window, continuing its products costs less than the binomial
  // form; 0 where that would take too many steps or leave the doubles.
  bool upward = y > hi;
  int steps = upward ? y - hi : lo - y;
  if (steps > EXTENDED_STEPS) return 0.;
  double t = upward ? tHi : tLo, z = upward ? hi : lo, d = upward ? 1. : -1.;
  // The end's first ratio to the power of the steps bounds the products:
  // below half the cut they would leave the doubles on the way.
  restBound(upward);
  double bound = t, r = upward ? rHi : rLo;
  for (int k = steps; k > 0; k >>= 1, r *= r)
    if (k & 1) bound *= r;
  if (bound < 0.5E-300) return 0.;
  const Ratios R = ratios();
  if (R.w >= BLOCK_ODDS) {
    // The walk's blocks of one side, from the end's term. The terms every
    // sixteen steps are kept, so that a whole support pays each block
    // once; a value is the same product whichever asked first. Terms only
    // fall out here, so where the last one stays in the doubles every one did.
    const Lanes L(R, upward, upward);
    double *ends = upward ? endsHi : endsLo;
    int &known = upward ? knownHi : knownLo, k = (steps - 1) / 16;
    double sy0 = upward ? -z : z;
    if (known == 0) ends[0] = t, known = 1;
    for (; known <= k; known++) {
      if (ends[known - 1] < 1E-300) return 0.;
      ends[known] = sideBlocks(L, sy0 - 16. * (known - 1), ends[known - 1], 4, nullptr);
    }
    if (ends[k] < 1E-300) return 0.;
    t = blockTerm(L, sy0 - 16. * k, ends[k], steps - 16 * k);
    return t < 1E-300 ? 0. : t;
  }
  for (; steps > 0; steps--, z += d) {
    t = t * R.ratio(z, upward);
    if (t < 1E-300) return 0.;
  }
  return t;
}

double CFishersNCHypergeometricLog::lnOutside(int y) {
  double t = extended(y);
  return t > 0. ? std::log(t) : lnf(y);
}

double CFishersNCHypergeometricLog::lnBeyondWindow(int y) {
  bool upward = y > hi;
  if (!(upward ? edgeHiReady : edgeLoReady)) prepareEdge(upward);
  return y < lo ? lnTLo + (double)(lo - y) * lnRLo : lnTHi + (double)(y - hi) * lnRHi;
}

double CFishersNCHypergeometricLog::beyond(int x, bool upward) const {
  // The sum over y beyond x (x excluded) of f(y) / f(x), by products from
  // x: it stops where the rest is below TAIL_TOL of 1 + the sum. Summed onto
  // 1, it is accurate as a part of 1 + the sum, which is how every caller
  // uses it. One side alone: eight steps per division, four in each lane,
  // while eight are left and the terms stay normal; then single steps.
  const Ratios R = ratios();
  const double end = upward ? cxMax : cxMin, d = upward ? 1. : -1.;
  double y = x, t = 1., s = 0.;
  if (R.w >= BLOCK_ODDS) {
    const Lanes L(R, upward, upward);
    while (upward ? y + 8. <= end : y - 8. >= end) {
      double sy = upward ? -y : y;
      Quad K = block(L, Pair{sy, sy - 4.});
      double half = K.v3[0], next = t * half * K.v3[1];
      if (next < 1E-300) break;
      Pair q = (K.v0 + K.v1) + (K.v2 + K.v3);
      s += t * (q[0] + half * q[1]);
      t = next, y += 8. * d;
      // Lane 1's first ratio bounds those after it.
      if (restNegligible(t, K.v0[1], 1. + s)) return s;
    }
  }
  while (upward ? y < end : y > end) {
    double r = R.ratio(y, upward), next = t * r;
    if (next < 1E-300) break;
    t = next, y += d, s += next;
    if (restNegligible(next, r, 1. + s)) break;
  }
  return s;
}

double CFishersNCHypergeometricLog::lnTailCanonical(int x, bool lower) {
  // The tail holding less than half the mass is summed; the other is its
  // complement, which on the log scale keeps the accuracy that a sum
  // rounded near 1 has lost, and keeps q(p(x)) = x where both are near 1.
  // Past the mode the other tail is tried first: where it is plainly below
  // 1/2 the rule below would return its complement anyway.
  if (lower ? x >= x0 : x < x0) {
    double other = std::min(lnTailSummed(x, !lower), 0.);
    if (other < -M_LN2 - 1E-9) return std::log1p(-std::exp(other));
  }
  double direct = std::min(lnTailSummed(x, lower), 0.);
  if (direct <= -M_LN2) return direct;
  return std::log1p(-std::exp(std::min(lnTailSummed(x, !lower), 0.)));
}

double CFishersNCHypergeometricLog::lnTailSummed(int x, bool lower) {
  if (lower) {
    if (x < cxMin) return R_NegInf;
    if (x >= cxMax) return 0.;
    if (x >= lo && x <= hi) return std::log(windowSum(x, true)) - logSum();
    if (x < lo) return lnOutside(x) + std::log1p(beyond(x, false)) - logSum();
    // The rest lies beyond the window, below 1e-17 of the whole: its
    // complement is exact in double.
    return std::log1p(-std::exp(lnTailSummed(x, false)));
  }
  if (x < cxMin) return 0.;
  if (x >= cxMax) return R_NegInf;
  if (x + 1 >= lo && x + 1 <= hi) return std::log(windowSum(x + 1, false)) - logSum();
  if (x + 1 > hi) return lnOutside(x + 1) + std::log1p(beyond(x + 1, true)) - logSum();
  return std::log1p(-std::exp(lnTailSummed(x, true)));
}

int CFishersNCHypergeometricLog::tailShortcut(int x, bool lower) {
  // exp() gives 0 below about -745.1; 1 - e is 1 in double for e below
  // 2^-54 = 5.6e-17, and the window leaves less than 1e-17 outside.
  const double LN_ZERO = -746., NEAR_ONE = 1.4E-17;
  if (lower ? x >= lo && x < hi : x + 1 > lo && x + 1 <= hi) return -1;  // inside the window
  if (lower) {
    // The bound first: it sets the ratio.
    if (x < lo) {
      double bound = lnBeyondWindow(x) - logSum();
      return bound - std::log1p(-rLo) < LN_ZERO ? 0 : -1;
    }
    if (x >= hi && restBound(true) < NEAR_ONE * sum) return 1;
  } else {
    if (x + 1 > hi) {
      double bound = lnBeyondWindow(x + 1) - logSum();
      return bound - std::log1p(-rHi) < LN_ZERO ? 0 : -1;
    }
    if (x + 1 <= lo && restBound(false) < NEAR_ONE * sum) return 1;
  }
  return -1;
}

double CFishersNCHypergeometricLog::lnProbability(int x) {
  if (x < xMin || x > xMax) return R_NegInf;
  if (degenerate) return x == xMin ? 0. : R_NegInf;
  if (central)
    return Rf_dbinom_raw(x, m1, pCentral, qCentral, 1) +
           Rf_dbinom_raw(n - x, m2, pCentral, qCentral, 1) - lnUrnTerm;
  int y = swap ? n - x : x;
  // Next to 1 the logarithm may round above 0.
  if (y >= lo && y <= hi) return std::min(std::log(term(y)) - logSum(), 0.);
  return std::min(lnOutside(y) - logSum(), 0.);
}

double CFishersNCHypergeometricLog::probability(int x) {
  if (x < xMin || x > xMax) return 0.;
  if (degenerate) return x == xMin ? 1. : 0.;
  if (central)
    return Rf_dbinom_raw(x, m1, pCentral, qCentral, 0) *
           Rf_dbinom_raw(n - x, m2, pCentral, qCentral, 0) / urnTerm;
  int y = swap ? n - x : x;
  if (y >= lo && y <= hi) return std::min(term(y) / sum, 1.);
  if (double t = extended(y)) return t / sum;
  // Below the smallest subnormal by the bound, the binomial form is not needed.
  if (lnBeyondWindow(y) - logSum() < -746.) return 0.;
  return std::exp(std::min(lnf(y) - logSum(), 0.));
}

double CFishersNCHypergeometricLog::lnTail(int x, bool lower) {
  if (x < xMin) return lower ? R_NegInf : 0.;
  if (x >= xMax) return lower ? 0. : R_NegInf;
  if (degenerate) return lower ? (x >= xMin ? 0. : R_NegInf) : (x >= xMin ? R_NegInf : 0.);
  if (central) return Rf_phyper(x, m1, m2, n, lower, 1);
  // P(X <= x) = P(X' > n - x - 1) with X' = n - X.
  return swap ? lnTailCanonical(n - x - 1, !lower) : lnTailCanonical(x, lower);
}

double CFishersNCHypergeometricLog::tail(int x, bool lower) {
  // Off odds 1, exp of the log-scale value; R's linear tail sums its own terms.
  if (central) return Rf_phyper(x, m1, m2, n, lower, 0);
  if (!degenerate && x >= xMin && x < xMax) {
    int s = swap ? tailShortcut(n - x - 1, !lower) : tailShortcut(x, lower);
    if (s >= 0) return s;
  }
  return std::exp(lnTail(x, lower));
}
