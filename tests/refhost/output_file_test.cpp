/*
 * Checks outputTarget and replaceFile: a write goes through a chain of symbolic links to the final
 * file and leaves the links in place, while folders, FIFOs, devices, missing or non-folder
 * parents, link loops and an empty path are refused with BadInput before anything changes on disk.
 * outputTarget names the path that replaceFile writes, so the refusal test calls both on every
 * path. A replacement uses a temporary file of its own, leaving alone whatever sits under fixed
 * temporary names, and keeps the old file's permissions.
 */
#include "refhost/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "refhost/bad_input.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

// Sorted because directory_iterator gives no fixed order; only file names are kept so that two
// listings compare equal.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputFile, WritesTheTargetOfASymbolicLinkAndKeepsTheLink) {
    const support::ScratchDirectory files;
    fs::create_directory(files / "backups");
    files.write("backups/plant.json", "old");
    // A relative link is read from its own folder, and links may chain.
    fs::create_symlink("backups/plant.json", files / "current.json");
    // latest.json points by absolute path at current.json, which points on relatively, so both
    // links must be followed to reach backups/plant.json.
    fs::create_symlink(files / "current.json", files / "latest.json");

    EXPECT_EQ(refhost::outputTarget((files / "latest.json").string()), (files / "backups" / "plant.json").string());
    refhost::replaceFile((files / "latest.json").string(), "new");
    EXPECT_TRUE(fs::is_symlink(files / "latest.json"));
    EXPECT_TRUE(fs::is_symlink(files / "current.json"));
    EXPECT_EQ(support::readWholeFile(files / "backups" / "plant.json"), "new");
    // Only plant.json is left in backups, so the write left no temporary or backup file beside its
    // target.
    EXPECT_EQ(namesIn(files / "backups"), std::vector<std::string>{"plant.json"});

    // A link to a file that does not exist yet makes that file.
    fs::create_symlink("backups/first.json", files / "dangling.json");
    refhost::replaceFile((files / "dangling.json").string(), "first");
    EXPECT_TRUE(fs::is_symlink(files / "dangling.json"));
    EXPECT_EQ(support::readWholeFile(files / "backups" / "first.json"), "first");
}

TEST(OutputFile, RefusesWhatIsNoPlaceForAFileBeforeWritingAnything) {
    const support::ScratchDirectory files;
    fs::create_directory(files / "folder");
    ASSERT_EQ(mkfifo((files / "fifo").c_str(), 0600), 0);
    files.write("plain", "a file, not a folder");
    fs::create_symlink("fifo", files / "to-fifo");
    fs::create_symlink("loop-b", files / "loop-a");
    fs::create_symlink("loop-a", files / "loop-b");
    struct Case {
        std::string path;
        std::string why;
    };
    const std::vector<Case> cases{
        {(files / "folder").string(), "it is a folder, not a file"},
        {(files / "fifo").string(), "it is a FIFO, not a file"},
        {(files / "to-fifo").string(), "it is a FIFO (the link's target " + (files / "fifo").string() + ")"},
        {"/dev/null", "it is a device, not a file"},
        {(files / "missing" / "x.json").string(), "the folder " + (files / "missing").string() + " does not exist"},
        {(files / "plain" / "x.json").string(), (files / "plain").string() + " is no folder"},
        {(files / "loop-a").string(), "symbolic links in a row"},
        {"", "an empty path names no file"},
    };
    const auto before = namesIn(files.path());
    for (const auto& test : cases) {
        // Each path is tried without and with writing; both must throw BadInput whose message
        // starts with "cannot write", the shown path and a colon, and contains the case's reason.
        for (const bool writing : {false, true}) {
            try {
                if (writing) {
                    refhost::replaceFile(test.path, "content");
                } else {
                    static_cast<void>(refhost::outputTarget(test.path));
                }
                ADD_FAILURE() << "no refusal of " << test.path;
            } catch (const refhost::BadInput& error) {
                const std::string what = error.what();
                EXPECT_EQ(what.rfind("cannot write " + refhost::shownText(test.path) + ": ", 0), 0U) << what;
                EXPECT_NE(what.find(test.why), std::string::npos) << what;
            }
        }
    }
    // The listing taken before the loop must match afterwards and the FIFO and folder keep their
    // kinds, so no refusal created, replaced or removed anything.
    EXPECT_EQ(namesIn(files.path()), before);
    EXPECT_TRUE(fs::is_fifo(files / "fifo"));
    EXPECT_TRUE(fs::is_directory(files / "folder"));
}

TEST(OutputFile, ItsTemporaryFileIsItsOwnAndGoesAway) {
    const support::ScratchDirectory files;
    const auto path = files.write("state.json", "old");
    // What another program left beside the file under a fixed temporary name is not touched.
    files.write("elsewhere", "not ours");
    // A link and a folder take the two names a temporary beside state.json might use; after two
    // replacements both still exist and elsewhere keeps its text.
    fs::create_symlink(files / "elsewhere", files / "state.json.tmp");
    fs::create_directory(files / ".state.json.tmp");
    // The 0600 set here is what must survive the replacements, unlike the wider read permissions a
    // newly made file gets below.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);

    refhost::replaceFile(path, "first");
    refhost::replaceFile(path, "second");
    EXPECT_EQ(support::readWholeFile(path), "second");
    EXPECT_EQ(support::readWholeFile(files / "elsewhere"), "not ours");
    EXPECT_EQ(namesIn(files.path()),
              (std::vector<std::string>{".state.json.tmp", "elsewhere", "state.json", "state.json.tmp"}));
    // A replaced file keeps its permissions; a new one is readable by everyone.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    refhost::replaceFile((files / "new.json").string(), "new");
    EXPECT_EQ(fs::status(files / "new.json").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

}  // namespace
