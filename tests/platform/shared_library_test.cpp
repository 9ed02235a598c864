/*
 * Checks that a LazyLibrary opens its library and runs its binder only on first use, then hands
 * back the same table on every later Get. When the library or a symbol is missing, or when a
 * set-up check fails, there is no table and the error text is fixed after the first attempt.
 * GetOrSay prints a failure to stderr once. The PortAudio input and ALSA mixer backends are also
 * built against a library name that cannot load, and each of their calls is checked to report
 * failure.
 */
#include "engine/shared_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/alsa_mixer.h"
#include "platform/audio_input.h"

namespace {

// A library name that cannot be loaded. It is used both for LazyLibrary and for the backend
// factories, which take the library name as their argument.
constexpr const char* kAbsentLibrary = "libqel-absent.so.9";

// The table the binders fill. cos is bound from libm, while absent is bound only by
// BindCosAndAbsent, to a symbol libm does not have.
struct MathTable {
  double (*cos)(double);
  double (*absent)(double);
};

void BindCos(SharedLibrary& library, MathTable& table) { library.Bind(table.cos, "cos"); }

void BindCosAndAbsent(SharedLibrary& library, MathTable& table) {
  library.Bind(table.cos, "cos");
  library.Bind(table.absent, "qel_absent_function");
}

TEST(LazyLibrary, LoadsOnFirstUseAndCallsThrough) {
  LazyLibrary<MathTable> math("libm.so.6", BindCos);
  std::string error;
  const MathTable* table = math.Get(&error);
  ASSERT_NE(table, nullptr) << error;
  EXPECT_EQ(table->cos(0.0), 1.0);
  // The second Get, given no error pointer, returns the very same pointer. This shows the table
  // was built once and kept.
  EXPECT_EQ(math.Get(), table);
  EXPECT_EQ(error, "");
}

TEST(LazyLibrary, AMissingLibraryOrFunctionIsNamedAndLeavesNoTable) {
  struct Case {
    const char* library;
    LazyLibrary<MathTable>::Binder bind;
    std::string errorStart;
  };
  for (const Case& c : std::vector<Case>{{kAbsentLibrary, BindCos, std::string("cannot load ") + kAbsentLibrary + ": "},
                                         {"libm.so.6", BindCosAndAbsent, "libm.so.6 has no qel_absent_function"}}) {
    LazyLibrary<MathTable> library(c.library, c.bind);
    std::string error;
    EXPECT_EQ(library.Get(&error), nullptr) << c.library;
    // rfind(prefix, 0) == 0 means the error begins with errorStart. For a missing library only the
    // "cannot load <name>: " prefix is fixed, and the loader's own text may follow it.
    EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << error;
    // Asked again, it answers the same without a second attempt mattering.
    std::string again;
    EXPECT_EQ(library.Get(&again), nullptr);
    EXPECT_EQ(again, error);
  }
}

TEST(LazyLibrary, ASetUpThatFailsLeavesNoTableAndIsSaidOnce) {
  // The counter is static so the capture-less lambda can reach it. It is reset because a static
  // outlives a single run of the test.
  static int starts = 0;
  starts = 0;
  LazyLibrary<MathTable> math("libm.so.6", BindCos, [](const MathTable& table) {
    ++starts;
    // cos(0.0) is 1.0, so this check always returns false and the set-up fails.
    return table.cos(0.0) == 2.0;
  });
  testing::internal::CaptureStderr();
  EXPECT_EQ(math.GetOrSay("the cosine cannot be taken"), nullptr);
  EXPECT_EQ(math.GetOrSay("the cosine cannot be taken"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "QEL: the cosine cannot be taken: libm.so.6 could not be set up\n");
  // A count of 1, with the one line on stderr, shows the second GetOrSay neither reruns the check
  // nor prints again.
  EXPECT_EQ(starts, 1);

  LazyLibrary<MathTable> started("libm.so.6", BindCos, [](const MathTable& table) { return table.cos(0.0) == 1.0; });
  EXPECT_NE(started.GetOrSay("unused"), nullptr);
}

// Has the callback shape OpenInput takes. The open fails in this test, so the callback is never
// needed.
int NoCallback(const void*, void*, unsigned long, void*) { return 0; }

TEST(PortAudioInput, WithoutTheLibraryEveryCallFailsAndNamesIt) {
  const auto input = MakePortAudioInput(kAbsentLibrary);
  const int error = input->Initialize();
  EXPECT_NE(error, 0);
  EXPECT_NE(input->ErrorText(error).find(kAbsentLibrary), std::string::npos) << input->ErrorText(error);
  // The list is seeded with a stale entry so the test can see ListDevices clear it even when it
  // fails.
  std::vector<AudioDeviceInfo> devices{{"stale", 2}};
  EXPECT_NE(input->ListDevices(devices), 0);
  EXPECT_TRUE(devices.empty());
  EXPECT_EQ(input->DefaultInputDevice(), -1);
  int openError = 0;
  EXPECT_EQ(input->OpenInput(0, 2, 48000, 1024, NoCallback, nullptr, openError), nullptr);
  EXPECT_NE(input->ErrorText(openError).find(kAbsentLibrary), std::string::npos);
  EXPECT_NE(input->Terminate(), 0);
}

TEST(AlsaMixer, WithoutTheLibraryOnlyTheDefaultIsListedAndNothingOpens) {
  const auto mixers = MakeAlsaMixerBackend(kAbsentLibrary);
  const std::vector<MixerDevice> listed = mixers->ListMixers();
  // Even without the library, exactly one mixer is listed, and it is named "default".
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].device, "default");
  std::vector<MixerElement> elements;
  EXPECT_FALSE(mixers->ReadElements("default", elements));
  EXPECT_FALSE(mixers->SetCaptureVolume("default", "Capture", 0));
}

}  // namespace
