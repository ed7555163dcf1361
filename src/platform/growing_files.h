// What following files as they grow needs of the platform: reading what a
// file or pipe holds now without blocking (on Windows a stream that cannot
// be asked what it holds, such as wine's pipe of a Unix pipe, is read by a
// thread of its own), noticing a file rotated (renamed away and made anew,
// or truncated) as tail -F does, waiting for growth without spinning
// (inotify and poll on Linux, a short sleep on Windows), a monotonic clock
// and the wall clock, the terminal, and a stop asked for by INT or TERM.
// One implementation is linked per platform, chosen by the build.
//
// Rotations seen late are followed on Linux: renames with numeric
// suffixes (NAME to NAME.1, NAME.1 to NAME.2, ...) that happened more than
// once before the follower looked (the files between the one read and the
// name's are read in turn, the oldest first), and a truncation (copytruncate)
// whatever the file has grown to since, told by the bytes read no longer
// being where they were read; its copy NAME.N, when one holds them, is read
// on from there. On Windows a rotation is the one of the name alone, and a
// truncation one that left the file shorter than what was read.
#ifndef SYSLOG_BURST_PLATFORM_GROWING_FILES_H_
#define SYSLOG_BURST_PLATFORM_GROWING_FILES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// A file followed by name, or a stream read until it closes.
struct followed_file;

// Opens name for following, never waiting; "-" is standard input. A
// regular file is followed by name (a name not there yet is waited for:
// follow_missing); standard input, a pipe or a terminal is read until it
// closes (a named pipe once a writer came and went). nullptr, with the
// reason in error, when it cannot be opened.
followed_file* follow_open(const char* name, std::string& error);

void follow_close(followed_file* file);

// A pipe made within the process: its reading end is followed as a stream
// (the ramp feeds its own step lines to the checker's follower so), its
// writing end written a whole text at a time and closed once, which ends
// the stream. A write blocks while the pipe is full.
struct pipe_writer;

// Makes a pipe: the reading end, to be followed and closed as follow_open's
// files are, and the writing end in writer. nullptr, with the reason in
// error, when none can be made.
followed_file* follow_open_pipe(pipe_writer*& writer, std::string& error);

// Writes all of text; false when it could not be (the reader gone).
bool pipe_write(pipe_writer* writer, const std::string& text);

// Closes the writing end; nothing when writer is nullptr.
void pipe_close(pipe_writer* writer);

// Whether file is read until it closes (a pipe), not followed by name.
bool follow_is_stream(const followed_file* file);

// Whether its name has named nothing since it was opened.
bool follow_missing(const followed_file* file);

// Bytes known to be there past what was read of it: a file's size beyond
// the read position, what a pipe holds now; 0 when none or not known.
uint64_t follow_unread(const followed_file* file);

struct follow_read_result {
  // Bytes read into the buffer; 0 when nothing more is there now.
  size_t bytes = 0;
  // A stream that closed: nothing more will come.
  bool ended = false;
  // A read error.
  bool failed = false;
  // A file followed by name that no longer holds what was read of it
  // where it was read (truncated, and perhaps written past that again):
  // nothing was read; follow_restart(truncated) goes on.
  bool truncated = false;
};

// Reads at most size bytes of what file holds now, never waiting.
follow_read_result follow_read(followed_file* file, char* buffer, size_t size);

enum class follow_change {
  // Nothing to do: read on.
  none,
  // Shorter than what was read of it: read again from its start.
  truncated,
  // Its name now names another file that has something in it: the one
  // read so far is finished (a writer has moved on to the new one).
  replaced,
};

// For a file followed by name, once a read found nothing more: whether it
// was rotated. A stream is never.
follow_change follow_check(followed_file* file);

// After truncated: reads on in the copy that holds what was read, from
// where it was left (continued is then true: a line not ended goes on),
// or else from the start of the file. After replaced: reads the next
// rotated file, or else the file the name now names, from its start.
// False, with the reason in error, when that file cannot be opened.
bool follow_restart(followed_file* file, follow_change change, bool& continued, std::string& error);

// Waits until some of files may have more to read, a stop was asked for,
// or timeout_ms milliseconds have passed. The growth of a followed file
// not among files does not end the wait.
void follow_wait(std::span<followed_file* const> files, int timeout_ms);

// Sleeps for ms milliseconds, or until a stop is asked for.
void follow_pause(int ms);

// Milliseconds from some fixed point, never going back.
int64_t monotonic_milliseconds();

// Microseconds since the Unix epoch, UTC.
int64_t wall_microseconds();

// The local time now as a classic syslog header writes it, "Mmm dd
// hh:mm:ss" (the day space-padded), into text; false when it cannot be had.
bool local_classic_time(char (&text)[16]);

// Whether stream is a terminal, and its width in columns (80 when unknown).
bool stream_is_terminal(std::FILE* stream);
int terminal_columns(std::FILE* stream);

// Draws text as the status line on standard error, over the one before:
// padded over it and cut to the terminal's width, so that it never wraps;
// "" blanks it, the cursor back at its start.
void draw_status(const std::string& text);

// From now on INT and TERM (Ctrl+C on Windows) ask the process to stop
// instead of ending it: stop_requested tells, and follow_wait returns.
void catch_stop_signals();
bool stop_requested();

#endif  // SYSLOG_BURST_PLATFORM_GROWING_FILES_H_
