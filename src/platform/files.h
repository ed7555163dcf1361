// Writes a file whole, on each platform. The data goes to a temporary file
// beside the target, which is renamed over the target only once all of it
// is written and closed. So a reader, or a failed write, never leaves a
// partial file under the target's name. A target that is a symbolic link
// is replaced by the file, and the file it pointed to is left as it was.
// A target that exists and is not a regular file (a device such as
// /dev/null, a named pipe) cannot be replaced, so it is written in place.
// One implementation is linked per platform, chosen by the build.
#ifndef SYSLOG_BURST_PLATFORM_FILES_H_
#define SYSLOG_BURST_PLATFORM_FILES_H_

#include <string>
#include <string_view>

// Writes data to the file name, as described above. Returns false, with
// error set to the system's words for what failed, when it could not. The
// temporary file is then removed, and the target is as it was unless it
// was written in place.
bool write_whole_file(const char* name, std::string_view data, std::string& error);

#endif  // SYSLOG_BURST_PLATFORM_FILES_H_
