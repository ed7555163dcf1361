// The standard streams as a console tool needs them, on each platform.
//
// A process may be started with descriptor 0, 1 or 2 closed (by a daemon or
// a careless script). The next descriptor the process opens then takes that
// number, and whatever is written to the stream goes there: a syslog
// client's socket on descriptor 1 would carry the report lines to the
// daemon. And a stream read in text mode (Windows) ends at a 0x1A byte and
// folds CRLF, so that a piped log reads otherwise than the same file. One
// implementation is linked per platform, chosen by the build.
#ifndef SYSLOG_BURST_PLATFORM_STREAMS_H_
#define SYSLOG_BURST_PLATFORM_STREAMS_H_

#include <cstdio>

// Opens the null device on each of descriptors 0, 1 and 2 that is closed,
// so that nothing the process opens later takes their place. Call first
// thing in main. Returns false when one could not be opened.
bool open_missing_standard_streams();

// Reads in from now on byte for byte, as a file opened with "rb" reads.
void set_binary_input(std::FILE* in);

#endif  // SYSLOG_BURST_PLATFORM_STREAMS_H_
