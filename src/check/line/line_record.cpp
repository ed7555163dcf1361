// A line's record, read on first asking: line_record.h says what it holds.
#include "check/line/line_record.h"

const parsed_line& record_parsed(line_record& record) {
  if (!record.parsed_read) {
    record.parsed_read = true;
    read_log_line(record.line, record.parsed);
    const parsed_line& p = record.parsed;
    if (p.kind == line_kind::message || p.kind == line_kind::repeat ||
        p.kind == line_kind::bad_repeat) {
      record.pid = p.form == header_form::fields ? p.pid : header_pid(p.header);
      record.no_ident = line_has_no_ident(p);
    }
  }
  return record.parsed;
}

bool record_is_message(line_record& record) {
  const line_kind k = record_parsed(record).kind;
  return k == line_kind::message || k == line_kind::repeat || k == line_kind::bad_repeat;
}

std::string_view record_ident(line_record& record) {
  if (!record.ident_read) {
    record.ident_read = true;
    // Only these kinds name an ident as line_ident reads it.
    if (record_is_message(record))
      record.ident = line_ident(record.parsed);
  }
  return record.ident;
}

std::string_view record_header_host(line_record& record) {
  if (!record.header_host_read) {
    record.header_host_read = true;
    record.header_host = line_host(record.line);
  }
  return record.header_host;
}

std::string_view record_time_text(line_record& record) {
  if (!record.time_text_read) {
    record.time_text_read = true;
    record.time_text = line_time_text(record.line);
  }
  return record.time_text;
}
