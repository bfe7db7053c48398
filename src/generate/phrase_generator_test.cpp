/*
 * Pins how a 24-bit generator state becomes a draw index from 0 to 18, and how eighteen draws
 * become a phrase. Single states are tested by stepping the source back once and letting a real
 * draw land on the wanted state; two other tests are exhaustive, one over the whole period of
 * states and one over 45 phrases for each 16-bit seed word. The generator holds only a reference
 * to its source, so a test can read the source's state after drawing.
 */
#include "generate/phrase_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "generate/random_source.h"
#include "platform/clock.h"

namespace quavrix {
namespace {

constexpr std::uint32_t kStates = 1U << 24;
constexpr std::string_view kSymbolTable = "abcdefg123456789+-";

// The state whose successor is `state`: the step run backwards with the
// multiplier's inverse modulo 2^24.
std::uint32_t predecessor(std::uint32_t state) {
  std::uint32_t inverse = RandomSource::kMultiplier;  // correct to 3 bits; each step doubles them
  // An odd number is its own inverse modulo 8, and the steps make that 6, 12, 24 and then more
  // than the 32 bits held. An even multiplier would have no inverse.
  for (int step = 0; step < 4; ++step) inverse *= 2U - RandomSource::kMultiplier * inverse;
  // The subtraction may wrap below zero; the low 24 bits still come out right, since 2^24 divides
  // 2^32.
  return ((state - RandomSource::kIncrement) * inverse) & RandomSource::kStateMask;
}

// Returns the draw index of the draw that moves the source to `state`.
int indexAtState(std::uint32_t state) {
  RandomSource source;
  source.setStateForTesting(predecessor(state));
  const int index = PhraseGenerator(source).drawSymbolIndex();
  // Checks predecessor as well: with a wrong inverse the index would belong to some other state.
  EXPECT_EQ(source.state(), state);
  return index;
}

// Exact: a double holds any 24-bit integer, and dividing by 2^24 changes only the exponent.
double uniformAt(std::uint32_t state) {
  return static_cast<double>(state) / 16777216.0;
}

TEST(PhraseGeneratorTest, DrawIndexIs18TimesTheValueRoundedHalfToEven) {
  struct Case {
    std::string name;
    std::uint32_t state;
    int index;
  };
  // Index 1 begins where 18 * state passes half of 2^24, which is 8,388,608: state 466,033 gives
  // 8,388,594 and stays at 0, while 466,034 gives 8,388,612 and goes up to 1.
  const std::vector<Case> cases = {
      {"state 0", 0, 0},
      {"last state of index 0", 466'033, 0},
      {"first state of index 1", 466'034, 1},
      {"first draw after midnight", 0xC39EC3, 14},
      {"half-way 4.5 goes down to even", 4'194'304, 4},
      {"just above 4.5", 4'194'305, 5},
      {"half-way 13.5 goes up to even", 12'582'912, 14},
      {"just below 13.5", 12'582'911, 13},
      {"last state of index 17", 16'311'182, 17},
      {"first state of index 18", 16'311'183, 18},
      {"last state", 16'777'215, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(indexAtState(c.state), c.index);
  }
}

TEST(PhraseGeneratorTest, HalfWayStatesDoNotRoundAwayFromZero) {
  EXPECT_EQ(uniformAt(4'194'304), 0.25);
  EXPECT_EQ(uniformAt(12'582'912), 0.75);
  // std::lround takes halves away from zero and makes 5 of 4.5. The other half, 13.5, gives 14
  // under either rule, so only this state tells the two apart.
  EXPECT_EQ(std::lround(18 * uniformAt(4'194'304)), 5);
  EXPECT_EQ(indexAtState(4'194'304), 4);
}

TEST(PhraseGeneratorTest, ProductIsNotRoundedToSinglePrecision) {
  for (const std::uint32_t state :
       {2'330'169U, 13'514'980U, 14'447'047U, 15'379'115U, 16'311'182U}) {
    SCOPED_TRACE(state);
    const auto u = static_cast<float>(uniformAt(state));
    const auto exact = static_cast<int>(std::nearbyint(18.0 * static_cast<double>(u)));
    // 18 * 2,330,169 is 41,943,042, just above 2.5 * 2^24. Floats between 2 and 4 lie four such
    // units apart, so the single-precision product falls to 2.5 and rounds to 2, while the exact
    // one rounds to 3.
    const volatile float single = 18.0F * u;  // volatile: kept in single precision
    const auto throughSingle = static_cast<int>(std::nearbyint(single));
    EXPECT_EQ(indexAtState(state), exact);
    EXPECT_NE(throughSingle, exact);
  }
}

TEST(PhraseGeneratorTest, FullPeriodGivesEachIndexOneRunOfStates) {
  struct Run {
    std::uint32_t count = 0;
    // Above every state, so that the first draw of an index replaces it.
    std::uint32_t first = kStates;
    std::uint32_t last = 0;
  };
  std::array<Run, 19> runs{};
  RandomSource source;
  PhraseGenerator generator(source);
  for (std::uint32_t draw = 0; draw < kStates; ++draw) {
    const int index = generator.drawSymbolIndex();
    const std::uint32_t state = source.state();
    // An independent reckoning: 18.0 times the value is exact in a double, and std::nearbyint
    // takes halves to even in the default rounding mode.
    ASSERT_EQ(index, static_cast<int>(std::nearbyint(18.0 * uniformAt(state)))) << state;
    Run& run = runs[static_cast<std::size_t>(index)];
    ++run.count;
    run.first = std::min(run.first, state);
    run.last = std::max(run.last, state);
  }
  for (std::size_t index = 0; index < runs.size(); ++index) {
    SCOPED_TRACE(index);
    const Run& run = runs[index];
    // Count and span agree only for a run without gaps, given that the period repeats no state.
    EXPECT_EQ(run.count, run.last - run.first + 1);
    // Indexes 0 and 18 each cover half an interval, 0 to 0.5 and 17.5 to 18, so their runs are
    // about half as long as the others.
    if (index == 0) {
      EXPECT_EQ(run.count, 466'034U);
      EXPECT_EQ(run.first, 0U);
      EXPECT_EQ(run.last, 466'033U);
    } else if (index == 18) {
      EXPECT_EQ(run.count, 466'033U);
      EXPECT_EQ(run.first, 16'311'183U);
      EXPECT_EQ(run.last, 16'777'215U);
    } else {
      // 2^24 / 18 is about 932,067.6, so a full run holds one of the two whole numbers around it.
      EXPECT_TRUE(run.count == 932'067U || run.count == 932'068U) << run.count;
      EXPECT_EQ(run.first, runs[index - 1].last + 1);
    }
  }
}

TEST(PhraseGeneratorTest, PhrasesOfARunFromTheTimeOfDay) {
  struct Case {
    std::string name;
    TimeOfDay time;
    int phraseNumber;  // 1 to 45
    std::string phrase;
  };
  const std::vector<Case> cases = {
      {"midnight, phrase 1", {0, 0, 0, 0}, 1, "7fb6a364dg+6-11554"},
      {"midnight, phrase 2", {0, 0, 0, 0}, 2, "d3e2d56e5b55ecf+c"},
      {"midnight, phrase 45, the last", {0, 0, 0, 0}, 45, "dbe39bc185fe28+427"},
      {"00:00:00.01, phrase 1", {0, 0, 0, 1}, 1, "78cd368d5b7g3-ag19"},
      {"noon, phrase 1 (one draw gave 0)", {12, 0, 0, 0}, 1, "32bgaedg-cd-598a+"},
      {"00:00:49.07, phrase 38, the shortest", {0, 0, 49, 7}, 38, "-2af5545962"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RandomSource source;
    source.seedFromTimeOfDay(FixedClock(c.time));
    PhraseGenerator generator(source);
    // The phrases share one stream of draws: phrase 38 comes only after the 37 before it, 666
    // draws.
    for (int number = 1; number < c.phraseNumber; ++number) (void)generator.nextPhrase();
    EXPECT_EQ(generator.nextPhrase().text(), c.phrase);
  }
  // Between them the phrases hold all eighteen symbols, so that each draw
  // index's symbol is pinned.
  std::string symbols;
  for (const Case& c : cases) symbols += c.phrase;
  std::sort(symbols.begin(), symbols.end());
  // std::unique drops only neighbouring repeats, hence the sort before it.
  symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
  EXPECT_EQ(symbols.size(), kSymbolTable.size());
}

// The phrases of runs above pin which symbol each draw gives; here, that a
// phrase takes its eighteen draws and no more, whatever they give.
TEST(PhraseGeneratorTest, EachPhraseTakesEighteenDraws) {
  for (const std::uint32_t start : {0U, 0x050000U, 0xC8BD00U, 0xFFFFFFU}) {
    SCOPED_TRACE(start);
    RandomSource source;
    source.setStateForTesting(start);
    // A copy with its own state, taken before any draw, so that it can be stepped separately and
    // compared.
    RandomSource twin = source;
    PhraseGenerator generator(source);
    for (int number = 1; number <= 45; ++number) {
      (void)generator.nextPhrase();
      for (int draw = 0; draw < 18; ++draw) (void)twin.advance();
      ASSERT_EQ(source.state(), twin.state()) << "phrase " << number;
    }
  }
}

TEST(PhraseGeneratorTest, LengthsOverEverySeedWord) {
  std::map<std::size_t, int> phrasesOfLength;
  std::uint32_t shortestWord = 0;
  int shortestNumber = 0;
  std::size_t shortest = 18;
  for (std::uint32_t word = 0; word < (1U << 16); ++word) {
    RandomSource source;
    // The low byte is zero because the fixed start state 0x050000 has a zero low byte and seeding
    // leaves it alone.
    source.setStateForTesting(word << 8);
    PhraseGenerator generator(source);
    for (int number = 1; number <= 45; ++number) {
      const Phrase phrase = generator.nextPhrase();
      // Also catches the blank at index 0, should a draw of 0 ever be kept in a phrase.
      ASSERT_EQ(phrase.text().find_first_not_of(kSymbolTable), std::string_view::npos)
          << "seed word " << word << ", phrase " << number;
      ++phrasesOfLength[phrase.length];
      if (phrase.length < shortest) {
        shortest = phrase.length;
        shortestWord = word;
        shortestNumber = number;
      }
    }
  }
  // The counts add up to 2,949,120, which is 65,536 seed words times 45 phrases. A length missing
  // from this table would add a key to the map and fail the comparison.
  const std::map<std::size_t, int> expected = {
      {18, 1'776'013}, {17, 913'509}, {16, 222'070}, {15, 33'558},
      {14, 3'629},     {13, 327},     {12, 13},      {11, 1},
  };
  EXPECT_EQ(phrasesOfLength, expected);
  EXPECT_EQ(shortestWord, 0xC8BDU);
  EXPECT_EQ(shortestNumber, 38);
}

}  // namespace
}  // namespace quavrix
