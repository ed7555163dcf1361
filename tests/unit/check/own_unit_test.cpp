// -U's unit read from a cgroup file's text: the innermost service or scope
// of the cgroup v2 line, or its last part, whatever the length of the line.
#include "check/own_unit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct unit_case {
  const char* name;
  std::string text;
  const char* unit;
};

TEST(UnitOfCgroup, Table) {
  // A path of 5,000 bytes before its unit: a line past any small buffer.
  std::string deep = "0::/";
  while (deep.size() < 5000)
    deep += "nested.slice/";
  const unit_case cases[] = {
      {"a login session", "0::/user.slice/user-0.slice/session-3.scope\n", "session-3.scope"},
      {"a service's own cgroup below it", "0::/load.service/worker\n", "load.service"},
      {"a scope inside a service", "0::/a.service/b.scope/c\n", "b.scope"},
      {"no service or scope: the last part", "0::/init.slice/box\n", "box"},
      {"no newline at the end", "0::/load.service", "load.service"},
      {"a carriage return", "0::/load.service\r\n", "load.service"},
      {"v1 lines beside the v2 one", "12:pids:/x.scope\n0::/load.service\n1:name=systemd:/y\n",
       "load.service"},
      {"a long line", deep + "load.service\n", "load.service"},
      {"a long v1 line before", "1:name=systemd:/" + std::string(8000, 'a') + "\n0::/u.scope\n",
       "u.scope"},
      {"the root: none", "0::/\n", ""},
      {"no v2 line: none", "12:pids:/load.service\n", ""},
      {"empty: none", "", ""},
  };
  for (const unit_case& c : cases)
    EXPECT_EQ(c.unit, unit_of_cgroup(c.text)) << c.name;
}

}  // namespace
