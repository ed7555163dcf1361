// Any bytes as lines of a ramp's report, and as its options' values: a line
// read as a step or pause line is exactly the line the ramp would print for
// what was read (one text for one record), and the options' readings are
// total, a --ramp's rates rising to its TO.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ramp/options.h"
#include "wire/wire.h"

namespace {

void check_line(std::string_view text) {
  while (!text.empty() && text.back() == '\r')
    text.remove_suffix(1);
  ramp_step_line line;
  if (parse_ramp_step_line(text, line) && format_ramp_step_line(line) != std::string(text) + "\n")
    std::abort();
  int64_t pause = 0;
  uint32_t next = 0;
  if (parse_ramp_pause_line(text, pause, next) &&
      format_ramp_pause_line(pause, next) != std::string(text) + "\n") {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= all.size()) {
    const size_t end = std::min(all.find('\n', start), all.size());
    check_line(all.substr(start, end - start));
    start = end + 1;
  }
  const std::string text(all.substr(0, std::min<size_t>(all.find('\n'), all.size())));
  std::vector<millirate> rates;
  std::string error;
  if (parse_ramp(text, rates, error)) {
    if (rates.empty() || rates.size() > max_steps)
      std::abort();
    for (size_t i = 0; i < rates.size(); ++i) {
      if (rates[i] <= 0 || rates[i] > rates.back() || (i > 0 && rates[i] < rates[i - 1]))
        std::abort();
    }
  }
  if (parse_rate_list(text, rates, error) && (rates.empty() || rates.size() > max_steps))
    std::abort();
  int64_t us = 0;
  parse_start_at(text, us);
  for (const int decimals : {0, 3, 6}) {
    int64_t value = 0;
    if (parse_decimal(text, decimals, max_step_us, value) && (value < 0 || value > max_step_us))
      std::abort();
  }
  return 0;
}
