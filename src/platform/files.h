// Writing a file whole, on each platform: the data goes to a temporary
// file beside the target, which is renamed over the target only once all
// of it is written and closed, so that a reader (or a failed write) never
// finds a cut file under the target's name. A target that is a symbolic
// link is replaced by the file, the file it pointed to left as it was; a
// target that exists and is not a regular file (a device such as
// /dev/null, a named pipe) cannot be replaced and is written in place.
// One implementation is linked per platform, chosen by the build.
#ifndef SYSLOG_BURST_PLATFORM_FILES_H_
#define SYSLOG_BURST_PLATFORM_FILES_H_

#include <string>
#include <string_view>

// Writes data to the file name, as above. False with error set (the
// system's words for what failed) when it could not; the temporary file is
// removed then, and the target is as it was unless it was written in place.
bool write_whole_file(const char* name, std::string_view data, std::string& error);

#endif  // SYSLOG_BURST_PLATFORM_FILES_H_
