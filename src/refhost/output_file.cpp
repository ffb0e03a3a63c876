/*
 * Checks that a path can be written as one regular file, then replaces that file's content so that
 * readers see either the old or the new content and never a partial write. outputTarget follows a
 * chain of symbolic links itself, refuses targets that are not regular files, files it may not
 * write, and folders that cannot take a new file, and returns the final target path. replaceFile
 * calls outputTarget first, writes to a hidden temporary in the target's folder, copies the old
 * file's permissions, syncs the temporary, and renames it over the target.
 */
#include "refhost/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "refhost/bad_input.hpp"

namespace refhost {
namespace {

namespace fs = std::filesystem;

// As the kernel allows in one path lookup: a longer chain is taken for a loop.
constexpr int longestLinkChain = 40;

// What a file that is no regular file is, as a refusal names it.
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "no regular file";
}

// Reads errno at the moment of the call, so it must run before anything else that can change
// errno; replaceFile captures the text before calling std::remove for this reason.
std::string errorText() { return std::strerror(errno); }

}  // namespace

std::string outputTarget(const std::string& path) {
    // Builds the refusal as a BadInput naming the path as given; callers throw the returned value.
    const auto refuse = [&](const std::string& why) {
        return BadInput("cannot write " + shownText(path) + ": " + why);
    };
    if (path.empty()) {
        throw refuse("an empty path names no file");
    }
    fs::path target(path);
    struct stat status {};
    // Follows links one at a time with lstat, so each hop is seen and counted. Links are counted
    // from 0: 40 links in a row resolve, and a 41st link throws.
    for (int links = 0;; ++links) {
        if (::lstat(target.c_str(), &status) != 0) {
            // A missing file, or a missing folder on the way, is not an error here: the status is
            // zeroed to mean "no file yet", and the folder checks below decide. This also covers a
            // link whose target does not exist.
            if (errno != ENOENT && errno != ENOTDIR) {  // no such file yet; the folder is looked at below
                throw refuse(errorText());
            }
            status = {};
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            break;
        }
        if (links == longestLinkChain) {
            throw refuse("more than " + std::to_string(longestLinkChain) + " symbolic links in a row (a loop?)");
        }
        std::error_code error;
        const auto next = fs::read_symlink(target, error);
        if (error) {
            throw refuse("cannot read the symbolic link " + target.string() + ": " + error.message());
        }
        // An absolute link target replaces the path. A relative one is joined to the link's own
        // folder, e.g. link "out/a" pointing to "../b" becomes "out/../b".
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    // This stays empty when no link was followed, so refusals name the target only when it differs
    // from the given path.
    const auto shownTarget = target.string() == path ? std::string() : " (the link's target " + target.string() + ")";
    // st_mode is zero only after the reset above, because any existing file carries type bits.
    const bool exists = status.st_mode != 0;
    if (exists && !S_ISREG(status.st_mode)) {
        throw refuse("it is " + kindOf(status.st_mode) + shownTarget + ", not a file");
    }
    // access checks against the real user and group IDs of the process.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        throw refuse("the file" + shownTarget + " may not be written: " + errorText());
    }
    // The folder of the final target is the one checked, not the folder of the link. A bare file
    // name means the current folder.
    const auto folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) != 0) {
        throw refuse("the folder " + folder.string() + " " +
                     (errno == ENOENT ? std::string("does not exist") : "cannot be reached: " + errorText()));
    }
    if (!S_ISDIR(folderStatus.st_mode)) {
        throw refuse(folder.string() + " is no folder");
    }
    // Both write and search permission are needed to create the temporary and to rename it into
    // place.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        throw refuse("the folder " + folder.string() + " cannot take a new file: " + errorText());
    }
    // The resolved path is returned, so writers replace the link's target and leave the links
    // themselves in place.
    return target.string();
}

void replaceFile(const std::string& path, std::string_view content) {
    // The path is resolved before anything is written, so every refusal happens before a temporary
    // exists.
    const auto target = outputTarget(path);
    const auto failure = [&](const std::string& why) {
        // Failures during I/O are raised as std::runtime_error, while bad paths come from
        // outputTarget as BadInput.
        return std::runtime_error("cannot write " + path + ": " + why);
    };
    const fs::path targetPath(target);
    const auto folder = targetPath.has_parent_path() ? targetPath.parent_path() : fs::path(".");
    // Hidden, and unique to this write: two writers of one file never share it.
    auto temporary = (folder / ("." + targetPath.filename().string() + ".XXXXXX")).string();
    // mkstemp fills in the XXXXXX in place in temporary's buffer and creates the file exclusively.
    // Because the file is in the same folder as the target, the later rename stays within one
    // filesystem.
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        throw failure(errorText());
    }
    // Closes the descriptor and deletes the temporary, so a failed write leaves no stray file
    // behind.
    const auto abandon = [&](const std::string& why) {
        static_cast<void>(::close(descriptor));
        static_cast<void>(std::remove(temporary.c_str()));
        return failure(why);
    };
    std::size_t written = 0;
    // Loops over partial writes. A write interrupted by a signal is retried, and a zero count is
    // treated as a failure so the loop cannot spin forever.
    while (written < content.size()) {
        const auto rest = content.substr(written);
        const auto count = ::write(descriptor, rest.data(), rest.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            throw abandon(errorText());
        }
        written += static_cast<std::size_t>(count);
    }
    struct stat old {};
    constexpr mode_t newFileMode = 0644;
    // Keeps all permission bits of the replaced file, including setuid, setgid and sticky. A new
    // file gets 0644, which fchmod applies regardless of the umask.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : newFileMode;
    // The new content must be on the disk before it replaces the old.
    if (::fchmod(descriptor, mode) != 0 || ::fsync(descriptor) != 0) {
        throw abandon(errorText());
    }
    // A failed close may mean the data never reached the file, so the temporary is discarded and
    // the target is left untouched.
    if (::close(descriptor) != 0) {
        const auto why = errorText();
        static_cast<void>(std::remove(temporary.c_str()));
        throw failure(why);
    }
    // rename replaces the target in one step. If it fails, the old file is left as it was and the
    // temporary is removed.
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const auto why = errorText();
        static_cast<void>(std::remove(temporary.c_str()));
        throw failure(why);
    }
}

}  // namespace refhost
