// The one way the host writes a file (datasets, the simulator's state):
// where the user meant, whole or not at all.
//
// A path that is a symbolic link writes the link's target, and the link stays.
// The content goes to a temporary file of a unique name beside the target,
// reaches the disk, and is renamed over the target, so that a reader, an
// interruption or a second writer sees the old file or the new one, never a
// part. A path that names no place for a file (a folder, a FIFO, a device) or
// whose folder cannot take one is refused before anything is written.
#pragma once

#include <string>
#include <string_view>

namespace refhost {

// The file a write to `path` replaces: `path` itself, or the end of the chain
// of symbolic links it names (a relative link read from its own folder).
// Throws BadInput "cannot write PATH: why" when that is no regular file or
// cannot become one: a folder, a FIFO, a device or a socket; a file that may
// not be written; a folder that does not exist or cannot be written into.
// Commands call it before a long operation, so that no work is lost to a bad path.
std::string outputTarget(const std::string& path);

// Replaces the file `path` names (through its links) with `content`. A path
// that outputTarget refuses throws its BadInput; a failure while writing
// throws std::runtime_error "cannot write PATH: why". Either way the old file
// is left as it was and no temporary file stays behind. A new file is
// readable by everyone (0644); a replaced one keeps its permissions.
void replaceFile(const std::string& path, std::string_view content);

}  // namespace refhost
