// Facility and level names, numbers and the encoded priority value.
#include "cli/priority_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DecodeName, TablesKeepTheirRowsAndEndWithAnUnnamedRow) {
  const char* levels[] = {"alert", "crit", "debug",  "emerg", "err",  "error",
                          "info",  "none", "notice", "panic", "warn", "warning"};
  const int32_t level_codes[] = {1, 2, 7, 0, 3, 3, 6, 16, 5, 0, 4, 4};
  for (int i = 0; i < 12; ++i) {
    EXPECT_STREQ(levels[i], priority_names[i].name) << "row " << i;
    EXPECT_EQ(level_codes[i], priority_names[i].code) << "row " << i;
  }
  EXPECT_EQ(nullptr, priority_names[12].name);
  EXPECT_EQ(-1, priority_names[12].code);

  const char* facilities[] = {"auth",   "authpriv", "cron",   "daemon", "ftp",      "kern",
                              "lpr",    "mail",     "mark",   "news",   "security", "syslog",
                              "user",   "uucp",     "local0", "local1", "local2",   "local3",
                              "local4", "local5",   "local6", "local7"};
  const int32_t facility_codes[] = {32, 80, 72, 24,  88,  0,   48,  16,  192, 56,  32,
                                    40, 8,  64, 128, 136, 144, 152, 160, 168, 176, 184};
  for (int i = 0; i < 22; ++i) {
    EXPECT_STREQ(facilities[i], facility_names[i].name) << "row " << i;
    EXPECT_EQ(facility_codes[i], facility_names[i].code) << "row " << i;
  }
  EXPECT_EQ(nullptr, facility_names[22].name);
  EXPECT_EQ(-1, facility_names[22].code);
}

struct decode_case {
  const char* text;
  const name_code* table;
  int32_t expected;
};

TEST(DecodeName, Table) {
  const decode_case cases[] = {
      {"info", priority_names, 6},
      {"INFO", priority_names, 6},
      {"WaRnInG", priority_names, 4},
      {"security", facility_names, 32},
      {"LOCAL7", facility_names, 184},
      {"12abc", priority_names, 12},
      {"0", facility_names, 0},
      {"007", priority_names, 7},
      {"2147483647", priority_names, INT32_MAX},
      {"2147483648", priority_names, INT32_MAX},
      {"99999999999999999999", facility_names, INT32_MAX},
      {"", priority_names, -1},
      {"inf", priority_names, -1},
      {"infos", priority_names, -1},
      {"info ", priority_names, -1},
      {" 7", priority_names, -1},
      {"-1", priority_names, -1},
      {"+3", priority_names, -1},
      {"info", facility_names, -1},
      {"user", priority_names, -1},
  };
  for (const decode_case& c : cases) {
    EXPECT_EQ(c.expected, decode_name(c.text, c.table)) << "text: \"" << c.text << "\"";
  }
}

TEST(DecodeName, StopsAtTheEndOfAViewThatIsNotTerminated) {
  const std::string argument = "user.info";
  EXPECT_EQ(8, decode_name(std::string_view(argument).substr(0, 4), facility_names));
  EXPECT_EQ(-1, decode_name(std::string_view(argument).substr(0, 3), facility_names));
}

struct encode_case {
  const char* argument;
  int32_t expected;
};

TEST(ParsePriority, Accepted) {
  const encode_case cases[] = {
      {"local3.debug", 159},
      {"LOCAL3.DEBUG", 159},
      {"local0.info", 134},
      {"info", 14},
      {"notice", 13},
      {"16.3", 19},
      {"2.3", 3},
      {"10", 10},
      {"13", 13},
      {"user.none", 8},
      {"mark.info", 198},
      {"security.warn", 36},
      {"auth.warning", 36},
      {"kern.emerg", 0},
      {"0.0", 0},
      {"1016.7", 1023},
      {"1024.15", 7},
      {"99999999999.99999999999", 1023},
      {"local7.7x", 191},
  };
  for (const encode_case& c : cases) {
    const priority_result result = parse_priority(c.argument);
    EXPECT_EQ(priority_error::none, result.error) << "argument: \"" << c.argument << "\"";
    EXPECT_EQ(c.expected, result.value) << "argument: \"" << c.argument << "\"";
  }
}

struct reject_case {
  const char* argument;
  priority_error error;
  // The facility text the error names, for an unknown facility.
  const char* facility;
};

TEST(ParsePriority, Rejected) {
  const reject_case cases[] = {
      {"foo.info", priority_error::unknown_facility, "foo"},
      {"foo.bar", priority_error::unknown_facility, "foo"},
      {".info", priority_error::unknown_facility, ""},
      {"-1.info", priority_error::unknown_facility, "-1"},
      {"user.foo", priority_error::unknown_level, "user"},
      {"user.", priority_error::unknown_level, "user"},
      {"user.info.x", priority_error::unknown_level, "user"},
      {"", priority_error::unknown_level, ""},
      {"-1", priority_error::unknown_level, ""},
      {"user. info", priority_error::unknown_level, "user"},
      {"bogus", priority_error::unknown_level, ""},
  };
  for (const reject_case& c : cases) {
    const priority_result result = parse_priority(c.argument);
    EXPECT_EQ(c.error, result.error) << "argument: \"" << c.argument << "\"";
    EXPECT_EQ(c.facility, result.facility_text) << "argument: \"" << c.argument << "\"";
  }
}

}  // namespace
