// Fade lists and their ramps, the registry of streamable classes and the envelope
// point's stream record.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/Streams.h"
#include "engine/ZelEnvelp.h"
#include "engine/ZelFade.h"
#include "engine/ZelObjLst.h"
#include "engine/ZelPCMSup.h"
#include "tests/support/Watchdog.h"

namespace {

// Exercises a list of fade points and the routine that applies it to PCM buffers, then the
// registry that creates, stores and loads objects by class name. Point positions are byte offsets
// into the sound, and a gain of 0x4000 is unity. StartAt sets a list's position and current gains,
// after which ApplyFadeList scales a buffer in place and moves the list on, so consecutive buffers
// continue one ramp. Words and FromWords convert between sample values and the bytes of such a
// buffer.
TOwned<TZelFadeList> MakeList(std::initializer_list<TZelFadePoint> Points) {
  TOwned<TZelFadeList> list{NewObject<TZelFadeList>()};
  for (const TZelFadePoint& p : Points) list->Add(p);
  return list;
}

// A point whose gains are its volume on both channels.
TZelFadePoint Point(int32_t Position, int32_t Volume) { return {Position, Volume, Volume, Volume, 0}; }

// Starts the list at Position with the gains interpolated there, as its owner does.
void StartAt(TZelFadeList* List, int32_t Position) {
  // Position and gains are separate state, and a ramp starts from the gains held by the list, so
  // setting the position alone would leave old gains in force. InterpolateAt gives a single value,
  // used here for both channels; a test with unequal channels must correct one afterwards.
  List->SetPosition(Position);
  List->SetLeftGain(List->InterpolateAt(Position));
  List->SetRightGain(List->InterpolateAt(Position));
}

// The sample rate has no effect on the expected results, since positions count bytes; bits and
// channels decide the frame size.
WAVEFORMATEX Pcm(int Bits, int Channels) {
  WAVEFORMATEX f;
  return BuildPCMFormat(f, Bits, Channels, 44100);
}

// Stores each sample as two bytes in the machine's own order, low byte first on Windows. Values
// must fit 16 bits, as the cast would change larger ones.
std::vector<uint8_t> Words(const std::vector<int>& Samples) {
  std::vector<uint8_t> b(Samples.size() * 2);
  for (size_t i = 0; i < Samples.size(); ++i) {
    const int16_t s = int16_t(Samples[i]);
    std::memcpy(&b[2 * i], &s, 2);
  }
  return b;
}

std::vector<int> FromWords(const std::vector<uint8_t>& Bytes) {
  std::vector<int> s(Bytes.size() / 2);
  // The cast to int16_t restores the sign: bytes F0 D8 make 0xD8F0 = 55536, which becomes -10000.
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(Bytes[2 * i] | Bytes[2 * i + 1] << 8);
  return s;
}

// Returns the message of an EListError, or an empty string if the call goes through. Other
// exceptions pass on and fail the test.
template <class F>
std::string ErrorOf(F Call) {
  try {
    Call();
  } catch (const EListError& e) {
    return e.Message;
  }
  return "";
}

// ---- The list -----------------------------------------------------------------------

TEST(FadeList, FindsInsertIndexesAndInterpolates) {
  const auto empty = MakeList({});
  EXPECT_EQ(empty->FindInsertIndex(0), -1);
  EXPECT_EQ(empty->InterpolateAt(0), 0);
  const auto single = MakeList({Point(100, 0x4000)});
  EXPECT_EQ(single->InterpolateAt(500), 0) << "one point makes no line";

  // Two points share position 200 to form a step. The insert index is that of the first point
  // beyond the given position, so a position equal to a point's lands after it, and after both at
  // 200.
  const auto list = MakeList({Point(100, 0), Point(200, 0x4000), Point(200, 0x2000), Point(400, 0x1000)});
  struct Case {
    int32_t pos, index, volume;
  } cases[] = {
      {-50, 0, 0},          // before the first point
      {99, 0, 0},
      {100, 1, 0},
      {150, 1, 0x2000},     // half-way up the first segment
      {175, 1, 0x3000},
      {199, 1, 0x3F5C},     // 0x4000 x 99 / 100, cut toward zero
      {200, 3, 0x2000},     // past both points at 200: the line from the second to the last
      {300, 3, 0x1800},
      {400, 4, 0x1000},     // at or past the last point: the last two points' line, extended
      {600, -1, 0x0000},
      {800, -1, -0x1000},
  };
  for (const Case& c : cases) {
    // An index of -1 in the table means the insert index is not checked for that row; it is not an
    // expected result.
    if (c.index >= 0) {
      EXPECT_EQ(list->FindInsertIndex(c.pos), c.index) << c.pos;
    }
    // Beyond the last point the line keeps falling by 0x1000 per 200 bytes, so it reaches 0 at 600
    // and -0x1000 at 800: results are not held at zero.
    EXPECT_EQ(list->InterpolateAt(c.pos), c.volume) << c.pos;
  }
  const auto flat = MakeList({Point(100, 0), Point(100, 0x4000), Point(100, 0x2000)});
  EXPECT_EQ(flat->InterpolateAt(150), 0) << "points that do not rise in position give 0";
  // The span is 2^32 - 1 and the product at position 0 is 0x8000 x 2^31 = 2^46, so both need more
  // than 32 bits.
  const auto wide = MakeList({Point(INT32_MIN, 0), Point(INT32_MAX, 0x8000)});
  EXPECT_EQ(wide->InterpolateAt(0), 0x4000) << "the widest span does not overflow";
}

TEST(FadeList, GrowsInStepsAndRefusesBadCapacitiesAndIndexes) {
  struct Case {
    int points, capacity;
  } cases[] = {{1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {33, 48}};
  // The counts lie on both sides of the growth steps: four points fit a capacity of 4, the fifth
  // raises it to 8, the ninth to 16, the seventeenth to 32.
  for (const Case& c : cases) {
    TOwned<TZelFadeList> list{NewObject<TZelFadeList>()};
    for (int i = 0; i < c.points; ++i) list->Add(Point(i, 0));
    EXPECT_EQ(list->GetCount(), c.points);
    EXPECT_EQ(list->GetCapacity(), c.capacity) << c.points << " points";
  }
  const auto list = MakeList({Point(1, 1), Point(2, 2), Point(3, 3)});
  // A capacity below the count of 3 is refused rather than dropping points. The next line goes
  // over the upper limit; the message shows the number in decimal.
  EXPECT_EQ(ErrorOf([&] { list->SetCapacity(2); }), "List capacity out of bounds (2)");
  EXPECT_EQ(ErrorOf([&] { list->SetCapacity(0x8000000); }), "List capacity out of bounds (134217728)");
  EXPECT_EQ(ErrorOf([&] { list->GetItem(3); }), "List index out of bounds (3)");
  EXPECT_EQ(ErrorOf([&] { list->GetItem(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(ErrorOf([&] { list->SetItem(5, Point(0, 0)); }), "List index out of bounds (5)");
  EXPECT_EQ(list->GetCount(), 3) << "nothing changed";
  // A capacity equal to the count is allowed and trims the spare room.
  list->SetCapacity(3);
  EXPECT_EQ(list->GetCapacity(), 3);
  // Clear gives up the storage too, not just the points.
  list->Clear();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetCapacity(), 0);
}

TEST(FadeList, SortsWholePointsByPosition) {
  std::mt19937 random(7);
  std::vector<std::vector<int32_t>> positions = {
      {}, {5}, {2, 1}, {1, 2, 3}, {3, 3, 1, 1, 2, 2}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {INT32_MAX, INT32_MIN, 0, -1}};
  for (int n : {40, 121, 500}) {  // long enough for gaps of 13, 40 and 121
    std::vector<int32_t> p(static_cast<size_t>(n));
    // Just 50 different positions, -25 to 24, so the longer inputs are certain to contain
    // duplicates.
    for (int32_t& v : p) v = int32_t(random() % 50) - 25;
    positions.push_back(p);
  }
  for (const std::vector<int32_t>& input : positions) {
    TOwned<TZelFadeList> list{NewObject<TZelFadeList>()};
    // Every field says which point it belongs to, so moved halves would show.
    for (size_t i = 0; i < input.size(); ++i)
      list->Add({input[i], int32_t(i), int32_t(i) * 2, int32_t(i) * 3, int32_t(i) * 5});
    list->Sort();
    std::vector<int32_t> sorted = input, got;
    std::sort(sorted.begin(), sorted.end());
    std::vector<bool> seen(input.size());
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      const TZelFadePoint& p = list->GetItem(i);
      got.push_back(p.Position);
      // Volume carries the point's original index. It is asserted to be in range first because the
      // lines below use it as a subscript.
      ASSERT_TRUE(p.Volume >= 0 && size_t(p.Volume) < input.size());
      EXPECT_EQ(p.Position, input[size_t(p.Volume)]);
      EXPECT_EQ(p.LeftGain, p.Volume * 2);
      EXPECT_EQ(p.RightGain, p.Volume * 3);
      EXPECT_EQ(p.Reserved, p.Volume * 5);
      // Points with equal positions may come out in any order; what must hold is that none is lost
      // or doubled.
      EXPECT_FALSE(seen[size_t(p.Volume)]) << "each point once";
      seen[size_t(p.Volume)] = true;
    }
    EXPECT_EQ(got, sorted) << input.size() << " points";
  }
}

TEST(FadeList, AssignsFromFadeListsAndNil) {
  const auto source = MakeList({{10, 1, 2, 3, 4}, {20, 5, 6, 7, 8}});
  auto list = MakeList({Point(1, 1)});
  list->Assign(source.get());
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetItem(1).Position, 20);
  EXPECT_EQ(list->GetItem(1).RightGain, 7);
  EXPECT_EQ(list->GetItem(1).Reserved, 0) << "Reserved is not copied";
  list->Assign(nullptr);
  EXPECT_EQ(list->GetCount(), 0);
  // Filled again so that the following AssignEnvelope(nullptr) has something to clear.
  list->Assign(source.get());
  list->AssignEnvelope(nullptr);
  EXPECT_EQ(list->GetCount(), 0);
  // A TZelBevel is neither a fade list nor an envelope, so both assignments must throw.
  TOwned<TZelBevel> other{NewObject<TZelBevel>()};
  EXPECT_THROW(list->Assign(other.get()), EConvertError);
  EXPECT_THROW(list->AssignEnvelope(other.get()), EConvertError);
  // In the other direction an unsuitable target is passed over quietly; an exception here would
  // fail the test.
  list->AssignToEnvelope(other.get());
}

// ---- Ramps --------------------------------------------------------------------------

TEST(FadeList, RampsToItsTargetInOneBufferOrSplit) {
  // 0 -> unity over 100 mono 16-bit samples of 10000.
  auto ramp = [](std::vector<int> Split) {
    // 100 samples of two bytes put the target at byte 200. The far point at 10000 leaves a segment
    // to follow, so the read index ends at 2, the point still ahead.
    auto list = MakeList({Point(0, 0), Point(200, 0x4000), Point(10000, 0x4000)});
    StartAt(list.get(), 0);
    std::vector<uint8_t> data = Words(std::vector<int>(100, 10000));
    const WAVEFORMATEX f = Pcm(16, 1);
    int32_t done = 0;
    // The pieces must add up to 200 bytes. Just the data pointer is advanced here, as the list
    // itself carries position, gains and read index from one call to the next.
    for (int bytes : Split) {
      ApplyFadeList(&f, data.data() + done, bytes, list.get());
      done += bytes;
    }
    EXPECT_EQ(list->GetPosition(), 200);
    EXPECT_EQ(list->GetLeftGain(), 0x4000) << "the ramp ends exactly at its target";
    EXPECT_EQ(list->GetReadIndex(), 2);
    return FromWords(data);
  };
  const std::vector<int> whole = ramp({200});
  EXPECT_EQ(whole.front(), 0) << "the first sample has the starting gain";
  EXPECT_TRUE(std::is_sorted(whole.begin(), whole.end())) << "a rising ramp";
  // The gain rises after each sample, so sample 99 has 99 of the 100 steps: 10000 x 99 / 100 =
  // 9900.
  EXPECT_NEAR(whole.back(), 10000 * 99 / 100, 2) << "the last sample one step short of unity";
  EXPECT_NEAR(whole[50], 5000, 2);
  // The cuts fall between samples. Resuming part-way may round differently from one long ramp,
  // hence the tolerance of 2.
  for (const std::vector<int>& split : {std::vector<int>{120, 80}, std::vector<int>{2, 198}, std::vector<int>{100, 50, 50}}) {
    const std::vector<int> parts = ramp(split);
    for (size_t i = 0; i < whole.size(); ++i) EXPECT_NEAR(parts[i], whole[i], 2) << "sample " << i << ", split " << split[0];
  }
}

// A gain of 0x8000 doubles, so 20000 becomes 40000 and is held at 32767. At 0x2000 halves round
// downwards: -10001 gives -5001 and 1 gives 0. Silence in 8 bits is byte 128, which the table
// writes as 0.
TEST(FadeList, GainsAboveUnityClipAndZeroGainsAreSilence) {
  struct Case {
    int bits;
    int32_t gain;
    std::vector<int> in, out;  // 8-bit samples as byte - 128
  } cases[] = {
      {16, 0x8000, {10000, 20000, -20000, 32767, -32768}, {20000, 32767, -32768, 32767, -32768}},
      {16, 0x2000, {10000, -10001, 1}, {5000, -5001, 0}},
      {16, 0, {10000, -10000}, {0, 0}},
      {8, 0x8000, {50, 100, -100, -128}, {100, 127, -128, -128}},
      {8, 0, {50, -50}, {0, 0}},
  };
  for (const Case& c : cases) {
    // Equal gains at both ends, with the second point far past the data, keep the gain constant
    // over the whole buffer.
    auto list = MakeList({Point(0, c.gain), Point(100000, c.gain)});
    StartAt(list.get(), 0);
    std::vector<uint8_t> data;
    if (c.bits == 16) data = Words(c.in);
    else
      for (int v : c.in) data.push_back(uint8_t(v + 128));
    const WAVEFORMATEX f = Pcm(c.bits, 1);
    ApplyFadeList(&f, data.data(), int32_t(data.size()), list.get());
    std::vector<int> out;
    if (c.bits == 16) out = FromWords(data);
    else
      for (uint8_t b : data) out.push_back(int(b) - 128);
    EXPECT_EQ(out, c.out) << c.bits << " bits, gain " << c.gain;
  }
}

// The fade list starts at gain 0, so it would visibly change the noise if one of the unsupported
// formats were processed.
TEST(FadeList, LeavesOtherFormatsAndUnitySegmentsUntouched) {
  std::mt19937 random(3);
  std::vector<uint8_t> noise(4000);
  for (uint8_t& b : noise) b = uint8_t(random());
  const WAVEFORMATEX pcm16 = Pcm(16, 2);
  WAVEFORMATEX adpcm = pcm16, pcm24 = Pcm(16, 2), quad = Pcm(16, 2);
  adpcm.wFormatTag = WAVE_FORMAT_ADPCM;
  // Just this one field changes; the rest of the structure still describes 16-bit stereo.
  pcm24.wBitsPerSample = 24;
  quad.nChannels = 4;
  const auto fade = MakeList({Point(0, 0), Point(4000, 0x4000)});
  const auto unity = MakeList({Point(0, 0x4000), Point(4000, 0x4000)});
  struct Case {
    const char* what;
    const WAVEFORMATEX* format;
    TZelFadeList* list;
  } cases[] = {{"ADPCM", &adpcm, fade.get()},
               {"24 bits", &pcm24, fade.get()},
               {"four channels", &quad, fade.get()},
               {"unity", &pcm16, unity.get()}};
  for (const Case& c : cases) {
    StartAt(c.list, 0);
    std::vector<uint8_t> data = noise;
    ApplyFadeList(c.format, data.data(), int32_t(data.size()), c.list);
    EXPECT_TRUE(data == noise) << c.what;
  }
  EXPECT_EQ(unity->GetPosition(), 4000) << "a unity segment still moves the position";
}

TEST(FadeList, StereoChannelsFollowTheirOwnGains) {
  // Left ramps down to 0 over 10 frames, right stays at half.
  auto list = MakeList({{0, 0x4000, 0x4000, 0x2000, 0}, {40, 0x4000, 0, 0x2000, 0}, {1000, 0, 0, 0x2000, 0}});
  StartAt(list.get(), 0);
  // StartAt gave both channels the interpolated 0x4000. The right one must begin at 0x2000, or it
  // would ramp down to half instead of staying there.
  list->SetRightGain(0x2000);
  std::vector<uint8_t> data = Words(std::vector<int>(2 * 20, 8000));
  const WAVEFORMATEX f = Pcm(16, 2);
  ApplyFadeList(&f, data.data(), int32_t(data.size()), list.get());
  const std::vector<int> s = FromWords(data);
  // A stereo frame is four bytes, so the point at byte 40 is frame 10. Left at frame 3 is 8000 x 7
  // / 10 = 5600; right is 8000 x 0x2000 / 0x4000 = 4000 throughout.
  for (int frame = 0; frame < 20; ++frame) {
    EXPECT_EQ(s[2 * frame + 1], 4000) << frame;
    EXPECT_NEAR(s[2 * frame], frame < 10 ? 8000 * (10 - frame) / 10 : 0, 1) << frame;
  }
}

TEST(FadeList, APointReachedWithNothingBeforeItSetsTheGains) {
  // A fade-out that takes no time: the volume holds to byte 100, then is 0 at once.
  auto list = MakeList({Point(0, 0x4000), Point(100, 0x4000), Point(100, 0), Point(10000, 0)});
  StartAt(list.get(), 0);
  const WAVEFORMATEX f = Pcm(16, 1);
  // The second split ends its first buffer exactly on the step at byte 100, so the new gain has to
  // take effect at the start of the next call.
  for (const std::vector<int>& split : {std::vector<int>{400}, std::vector<int>{100, 300}}) {
    // The list is reused, so it is taken back to its start. Restoring the left gain is enough,
    // because that is the one a mono buffer follows.
    list->SetPosition(0);
    list->SetLeftGain(0x4000);
    std::vector<uint8_t> data = Words(std::vector<int>(200, 1000));
    int32_t done = 0;
    for (int bytes : split) {
      ApplyFadeList(&f, data.data() + done, bytes, list.get());
      done += bytes;
    }
    const std::vector<int> s = FromWords(data);
    // Byte 100 is sample 50, so the first 50 samples keep 1000 and the remaining 150 are 0.
    EXPECT_EQ(std::count(s.begin(), s.begin() + 50, 1000), 50) << split.size();
    EXPECT_EQ(std::count(s.begin() + 50, s.end(), 0), 150) << split.size() << ": silent from the point on";
    EXPECT_EQ(list->GetLeftGain(), 0);
  }
  // A segment shorter than a frame: nothing to ramp, the point's gains are taken.
  auto odd = MakeList({Point(0, 0x4000), Point(101, 0x4000), Point(102, 0x2000), Point(10000, 0x2000)});
  StartAt(odd.get(), 0);
  std::vector<uint8_t> data = Words(std::vector<int>(100, 1000));
  // Sample 50 starts at byte 100, before the point at 101; sample 51 starts at byte 102, where the
  // gain is 0x2000 and 1000 becomes 500.
  ApplyFadeList(&f, data.data(), 200, odd.get());
  const std::vector<int> s = FromWords(data);
  EXPECT_EQ(s[50], 1000) << "the frame at byte 100 belongs to the unity segment";
  EXPECT_EQ(s[51], 500);
  EXPECT_EQ(s[99], 500);
  EXPECT_EQ(odd->GetLeftGain(), 0x2000);
}

// The samples themselves are not checked: the test asks that no byte outside the buffer is
// written, that the read index never passes the count, and that odd input does not stall the loop.
TEST(FadeList, RandomListsOnRandomBuffersStayInsideTheBuffer) {
  // The fixed seed makes a reported round number repeatable.
  std::mt19937 random(18);
  testsupport::TWatchdog watchdog(5000);
  constexpr size_t guard = 64;
  const int32_t interesting[] = {0, 1, -1, 2, 3, 0x4000, 0x8000, INT32_MAX, INT32_MIN, 0xFFFF, 0x10000, -0x10000};
  auto value = [&](int32_t Scale) -> int32_t {
    switch (random() % 4) {
      case 0: return interesting[random() % std::size(interesting)];
      case 1: return int32_t(random());
      // Two draws in four land here and give plausible values: for a scale of 5000, from -625 to
      // 4374, against buffers of up to 2999 bytes.
      default: return int32_t(random() % uint32_t(Scale)) - Scale / 8;
    }
  };
  for (int round = 0; round < 3000; ++round) {
    watchdog.Start(round);
    TOwned<TZelFadeList> list{NewObject<TZelFadeList>()};
    const int points = int(random() % 12);
    // The values inside the braces are evaluated from left to right, so the random sequence is the
    // same on each run.
    for (int i = 0; i < points; ++i) list->Add({value(5000), value(0x10000), value(0x10000), value(0x10000), 0});
    // About half the lists stay unsorted, so positions that go backwards are tried as well.
    if (random() % 2) list->Sort();
    list->SetPosition(value(5000));
    list->SetLeftGain(value(0x10000));
    list->SetRightGain(value(0x10000));
    const int bits = random() % 2 ? 8 : 16, channels = 1 + int(random() % 2);
    const WAVEFORMATEX f = Pcm(bits, channels);
    const size_t bytes = random() % 3000;
    std::vector<uint8_t> block(bytes + 2 * guard);
    for (uint8_t& b : block) b = uint8_t(random());
    const std::vector<uint8_t> before = block;
    for (int call = 0; call < 3; ++call) {
      // from + length never exceeds bytes, and an empty block gives 0 and 0 without a division by
      // zero. Offsets and lengths may be odd, so buffers can begin or end inside a sample or
      // frame.
      const size_t from = bytes ? random() % bytes : 0, length = bytes ? random() % (bytes - from + 1) : 0;
      ApplyFadeList(&f, block.data() + guard + from, int32_t(length), list.get());
    }
    // The 64 bytes on each side of the block must match the copy taken before the calls.
    ASSERT_TRUE(std::equal(block.begin(), block.begin() + guard, before.begin())) << "round " << round;
    ASSERT_TRUE(std::equal(block.end() - guard, block.end(), before.end() - guard)) << "round " << round;
    ASSERT_LE(list->GetReadIndex(), list->GetCount()) << "round " << round;
  }
}

// ---- Streamable classes -------------------------------------------------------------

class TProbe : public TObject {
  // Adds nothing to TObject; it gives the registry test a class of its own to register twice.
  DECLARE_CLASS(TProbe, TObject)
};
IMPLEMENT_CLASS(TProbe, TObject)

int gProbeLoads = 0;

TEST(StreamClasses, TheEnvelopePointIsRegisteredAndDuplicatesAreIgnored) {
  const TZelStreamClassRec* point = FindStreamClass("tzelenvelopepoint");
  ASSERT_NE(point, nullptr) << "registered at start-up, found whatever the case";
  // Compares addresses, so the record must refer to the very class object and not to one of equal
  // name.
  EXPECT_EQ(point->ClassRef, &TZelEnvelopePoint::StaticClass());

  RegisterStreamClass<TProbe>([](TObject*, TStream*) { ++gProbeLoads; }, nullptr);
  // The loaders add 1 and 100, so the final count tells which ran: 1 for the first, 100 for the
  // second.
  RegisterStreamClass<TProbe>([](TObject*, TStream*) { gProbeLoads += 100; }, nullptr);
  const TZelStreamClassRec* probe = FindStreamClass("TProbe");
  ASSERT_NE(probe, nullptr);
  probe->Load(nullptr, nullptr);
  EXPECT_EQ(gProbeLoads, 1) << "the first registration stays";
  EXPECT_EQ(FindStreamClass("TNothing"), nullptr);
}

TEST(StreamClasses, AnEnvelopePointIsANineByteRecord) {
  const TZelStreamClassRec* rec = FindStreamClass("TZelEnvelopePoint");
  ASSERT_NE(rec, nullptr);
  TOwned<TObject> object{rec->Create()};
  // A borrowed view of the object; the TOwned above keeps ownership.
  auto* point = dynamic_cast<TZelEnvelopePoint*>(object.get());
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->GetPosition(), 0);
  // Four different bytes make the byte order visible in the record.
  point->SetPosition(0x01020304);
  point->SetValue(-2);
  point->SetFlag(0xAB);
  TOwned<TMemoryStream> stream{NewObject<TMemoryStream>()};
  rec->Store(point, stream.get());
  ASSERT_EQ(stream->GetSize(), 9);
  std::vector<uint8_t> bytes(9);
  std::memcpy(bytes.data(), stream->GetMemory(), 9);
  // Position takes four bytes, low byte first, then the value in four, where -2 is FE FF FF FF,
  // and the flag in the last one.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xAB}));

  // Storing left the stream at its end, so it is rewound before the record is read back.
  stream->SetPosition(0);
  TZelEnvelopePoint copy;
  rec->Load(&copy, stream.get());
  EXPECT_EQ(stream->GetPosition(), 9) << "exactly the record is read";
  EXPECT_EQ(copy.GetPosition(), 0x01020304);
  EXPECT_EQ(copy.GetValue(), -2);
  EXPECT_EQ(copy.GetFlag(), 0xAB);
  TZelEnvelopePoint assigned;
  assigned.Assign(&copy);
  EXPECT_EQ(assigned.GetValue(), -2);

  // Eight bytes still hold position and value but not the flag, so the read must throw instead of
  // accepting a partial record.
  stream->SetSize(8);
  stream->SetPosition(0);
  EXPECT_THROW(copy.LoadFromStream(stream.get()), EReadError) << "a short record";
}

}  // namespace
