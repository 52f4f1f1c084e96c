// The Windows executable as a file: its format and the resources it carries.
#include <gtest/gtest.h>

#include <sstream>

#include "harness.h"
#include "manifest_check.h"
#include "unit1_stream_check.h"

namespace wintest {
namespace {

// Each test examines the built executable from outside, by running a command-line tool on it and
// checking the text or bytes the tool prints; the program itself is never started.
class WindowsExecutable : public ::testing::Test {
 protected:
  // Skipping here also keeps the test body from running, so a machine without the Windows build or
  // the tools reports skips, not failures.
  void SetUp() override {
    exe_ = ProgramExe();
    std::string missing_build = MissingWindowsBuild(exe_);
    if (!missing_build.empty()) GTEST_SKIP() << missing_build;
    std::string missing =
        MissingPrograms({"file", "wrestool", "icotool", "i686-w64-mingw32-objdump"});
    if (!missing.empty()) {
      GTEST_SKIP() << "missing " << missing << " (scripts/setup.sh --windows installs them)";
    }
  }

  // The raw bytes of one resource, as wrestool extracts them.
  std::string Resource(const std::vector<std::string>& selector) {
    std::vector<std::string> argv = {"wrestool", "-x", "--raw"};
    argv.insert(argv.end(), selector.begin(), selector.end());
    argv.push_back(exe_);
    CommandResult extracted = RunCommand(argv);
    // EXPECT, since ASSERT cannot be used in a function that returns a value: after a failed
    // extraction the calling test goes on with whatever was printed.
    EXPECT_EQ(extracted.exit_code, 0) << extracted.output;
    return extracted.output;
  }

  std::string exe_;
};

TEST_F(WindowsExecutable, IsA32BitGuiProgram) {
  CommandResult type = RunCommand({"file", "-b", exe_});
  ASSERT_EQ(type.exit_code, 0) << type.output;
  // Only the start is compared, as more details follow it. A 64-bit program fails, because its
  // description begins with "PE32+".
  EXPECT_TRUE(type.output.starts_with("PE32 executable (GUI) Intel 80386")) << type.output;
}

TEST_F(WindowsExecutable, NeedsNoRunTimeDllOfTheCompiler) {
  CommandResult dump = RunCommand({"i686-w64-mingw32-objdump", "-p", exe_});
  ASSERT_EQ(dump.exit_code, 0) << dump.output;
  std::stringstream lines(dump.output);
  std::string line;
  std::vector<std::string> imported;
  while (std::getline(lines, line)) {
    const std::string key = "DLL Name: ";
    size_t at = line.find(key);
    // The key is 10 characters long, so "DLL Name: KERNEL32.dll" yields "KERNEL32.dll".
    if (at != std::string::npos) imported.push_back(line.substr(at + key.size()));
  }
  // With an empty list the loop below would check nothing and the test would pass.
  ASSERT_FALSE(imported.empty()) << dump.output;
  // The compiler's run times (libgcc_s_*, libstdc++-6, libwinpthread-1) are linked in; what is
  // left are the system's DLLs, none of which is named lib*.
  for (const std::string& dll : imported) {
    EXPECT_FALSE(dll.starts_with("lib")) << "imports " << dll << ", which Windows does not have";
  }
}

// The resource list, without the offsets and sizes that change from build to build.
TEST_F(WindowsExecutable, CarriesExactlyTheIconTheFormAndTheManifest) {
  CommandResult listed = RunCommand({"wrestool", "-l", exe_});
  ASSERT_EQ(listed.exit_code, 0) << listed.output;
  std::vector<std::string> group_and_named;
  int icon_images = 0;
  std::stringstream lines(listed.output);
  std::string line;
  while (std::getline(lines, line)) {
    // The cut at " [" leaves only the selector, such as "--type=24 --name=1 --language=1041"; a
    // line without a bracket is kept whole.
    std::string selector = line.substr(0, line.find(" ["));
    // Single icon images are counted, and their names are left unchecked. The space after the 3
    // keeps types such as 30 from matching.
    if (selector.starts_with("--type=3 ")) {
      ++icon_images;
      EXPECT_NE(selector.find(" --language=1041"), std::string::npos) << line;
    } else {
      group_and_named.push_back(selector);
    }
  }
  EXPECT_EQ(icon_images, 1) << listed.output;
  // The whole vector is compared, so an extra resource or another order fails too.
  EXPECT_EQ(group_and_named, (std::vector<std::string>{
                                 "--type=10 --name='TFORM1' --language=0",
                                 "--type=14 --name='MAINICON' --language=1041",
                                 "--type=24 --name=1 --language=1041",
                             }))
      << listed.output;
}

TEST_F(WindowsExecutable, MainIconIsOne32By32ImageOf32Bits) {
  std::string ico = Paths::Output() + "/mainicon.ico";
  // Without --raw, wrestool builds an .ico file from the icon group and its image, which icotool
  // can list. The two paths reach bash as $0 and $1, so special characters in them need no
  // escaping.
  CommandResult extracted = RunCommand(
      {"bash", "-c", "wrestool -x --type=14 --name=MAINICON \"$0\" > \"$1\"", exe_, ico});
  ASSERT_EQ(extracted.exit_code, 0) << extracted.output;
  CommandResult images = RunCommand({"icotool", "-l", ico});
  ASSERT_EQ(images.exit_code, 0) << images.output;
  EXPECT_EQ(images.output,
            "--icon --index=1 --width=32 --height=32 --bit-depth=32 --palette-size=0\n");
}

TEST_F(WindowsExecutable, FormDescriptionIsABinaryStream) {
  std::string form = Resource({"--type=10", "--name=TFORM1", "--language=0"});
  // On an empty extraction substr(0, 4) gives an empty string, so this fails without throwing.
  EXPECT_EQ(form.substr(0, 4), "TPF0");
  EXPECT_GT(form.size(), 4u);
}

TEST_F(WindowsExecutable, FormStreamHoldsForm1sLayout) {
  std::string form = Resource({"--type=10", "--name=TFORM1", "--language=0"});
  EXPECT_EQ(unit1_stream_check::List(form), unit1_stream_check::kUnit1);
}

TEST_F(WindowsExecutable, ManifestSelectsCommonControls6AndRunsAsInvoker) {
  manifest_check::ExpectProgramManifest(Resource({"--type=24", "--name=1", "--language=1041"}));
}

TEST_F(WindowsExecutable, ManifestIsTheSourceFileByteForByte) {
  std::string manifest = Resource({"--type=24", "--name=1", "--language=1041"});
  std::string source = ReadFile(std::string(ENUMCHECK_SOURCE_DIR) + "/app/enumcheck.manifest");
  EXPECT_EQ(manifest, source);
}

}  // namespace
}  // namespace wintest
