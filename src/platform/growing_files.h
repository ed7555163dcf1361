// The platform services that following files as they grow needs. It reads
// what a file or pipe holds now without blocking; on Windows, a stream
// that cannot be asked what it holds, such as wine's pipe of a Unix pipe,
// is read by a thread of its own. It notices a file being rotated (renamed
// away and made anew, or truncated) as tail -F does, and waits for growth
// without spinning (inotify and poll on Linux, a short sleep on Windows).
// It also gives a monotonic clock, the wall clock, the terminal, and a
// stop requested by INT or TERM.
// One implementation is linked per platform, chosen by the build.
//
// On Linux, rotations seen late are followed too. Renames with numeric
// suffixes (NAME to NAME.1, NAME.1 to NAME.2, ...) may have happened more
// than once before the follower looked; the files between the one read
// and the name's are then read in turn, the oldest first. A truncation
// (copytruncate) is caught whatever the file has grown to since, because
// the bytes read are no longer where they were read; reading goes on in
// its copy NAME.N from there, when one holds them. On Windows, only the
// name's own rotation is seen, and a truncation only when it left the
// file shorter than what was read.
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
// regular file is followed by name, and a name not there yet is waited for
// (follow_missing). Standard input, a pipe or a terminal is read until it
// closes; a named pipe closes once a writer came and went. Returns
// nullptr, with the reason in error, when it cannot be opened.
followed_file* follow_open(const char* name, std::string& error);

void follow_close(followed_file* file);

// A pipe made within the process. Its reading end is followed as a
// stream; the ramp feeds its own step lines to the checker's follower this
// way. Its writing end is written a whole text at a time and closed once,
// which ends the stream. A write blocks while the pipe is full.
struct pipe_writer;

// Makes a pipe. Returns the reading end, which is followed and closed like
// follow_open's files, and sets writer to the writing end. Returns
// nullptr, with the reason in error, when no pipe can be made.
followed_file* follow_open_pipe(pipe_writer*& writer, std::string& error);

// Writes all of text. Returns false when it could not, as when the reader
// is gone.
bool pipe_write(pipe_writer* writer, const std::string& text);

// Closes the writing end. Does nothing when writer is nullptr.
void pipe_close(pipe_writer* writer);

// Returns whether file is read until it closes (a pipe) rather than
// followed by name.
bool follow_is_stream(const followed_file* file);

// Returns whether file's name has named nothing since it was opened.
bool follow_missing(const followed_file* file);

// Returns how many bytes are known to be there past what was read: a
// file's size beyond the read position, or what a pipe holds now. Returns
// 0 when there are none or the number is not known.
uint64_t follow_unread(const followed_file* file);

struct follow_read_result {
  // Bytes read into the buffer; 0 when nothing more is there now.
  size_t bytes = 0;
  // A stream that closed: nothing more will come.
  bool ended = false;
  // A read error.
  bool failed = false;
  // A file followed by name no longer holds what was read of it where it
  // was read: it was truncated, and perhaps written past that point again.
  // Nothing was read; follow_restart(truncated) goes on.
  bool truncated = false;
};

// Reads at most size bytes of what file holds now, never waiting.
follow_read_result follow_read(followed_file* file, char* buffer, size_t size);

enum class follow_change {
  // Nothing happened: read on.
  none,
  // The file is shorter than what was read of it: read again from its
  // start.
  truncated,
  // The name now names another file that has something in it. The file
  // read so far is finished, because a writer has moved on to the new one.
  replaced,
};

// Returns whether a file followed by name was rotated. Call it once a read
// found nothing more. A stream is never rotated.
follow_change follow_check(followed_file* file);

// After truncated, reads on in the copy that holds what was read, from
// where reading left off (continued is then true, so an unfinished line
// goes on), or else from the start of the file. After replaced, reads the
// next rotated file, or else the file the name now names, from its start.
// Returns false, with the reason in error, when that file cannot be
// opened.
bool follow_restart(followed_file* file, follow_change change, bool& continued, std::string& error);

// Waits until some of files may have more to read, a stop was asked for,
// or timeout_ms milliseconds have passed. The growth of a followed file
// not among files does not end the wait.
void follow_wait(std::span<followed_file* const> files, int timeout_ms);

// Sleeps for ms milliseconds, or until a stop is asked for.
void follow_pause(int ms);

// Returns milliseconds from some fixed point, never going back.
int64_t monotonic_milliseconds();

// Returns microseconds since the Unix epoch, UTC.
int64_t wall_microseconds();

// Writes the local time now into text, as a classic syslog header writes
// it: "Mmm dd hh:mm:ss", with the day space-padded. Returns false when the
// time cannot be had.
bool local_classic_time(char (&text)[16]);

// Returns whether stream is a terminal, and sets its width in columns (80
// when unknown).
bool stream_is_terminal(std::FILE* stream);
int terminal_columns(std::FILE* stream);

// Draws text as the status line on standard error, over the one before.
// It is padded over the old line and cut to the terminal's width, so it
// never wraps. "" blanks it and puts the cursor back at its start.
void draw_status(const std::string& text);

// From now on, INT and TERM (Ctrl+C on Windows) ask the process to stop
// instead of ending it. stop_requested then says so, and follow_wait
// returns.
void catch_stop_signals();
bool stop_requested();

#endif  // SYSLOG_BURST_PLATFORM_GROWING_FILES_H_
