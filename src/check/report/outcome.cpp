#include "check/report/outcome.h"

namespace {

int severity(check_outcome outcome) {
  switch (outcome) {
    case check_outcome::ok:
      return 0;
    case check_outcome::nothing_received:
      return 1;
    case check_outcome::mismatch:
      return 2;
    case check_outcome::loss:
      break;
  }
  return 3;
}

}  // namespace

check_outcome check_outcome_of(const check_tally& t) {
  if (t.received == 0 && (t.plan == nullptr || plan_total(*t.plan) == 0)) {
    return check_outcome::nothing_received;
  }
  // A daemon that says it dropped messages of the run lost them, whether
  // or not the numbers show where.
  if (t.missing > 0 || t.drop_notices > 0)
    return check_outcome::loss;
  // Several runs counted together are never what one run sent, even
  // where their counts happen to add up.
  return tally_ok(t) && !runs_mixed(t.runs) ? check_outcome::ok : check_outcome::mismatch;
}

check_outcome worse_outcome(check_outcome a, check_outcome b) {
  return severity(a) >= severity(b) ? a : b;
}

const char* outcome_text(check_outcome outcome) {
  return outcome == check_outcome::nothing_received ? "nothing received" : outcome_token(outcome);
}

const char* outcome_token(check_outcome outcome) {
  switch (outcome) {
    case check_outcome::ok:
      return "ok";
    case check_outcome::loss:
      return "loss";
    case check_outcome::mismatch:
      return "mismatch";
    case check_outcome::nothing_received:
      break;
  }
  return "nothing_received";
}

const char* check_result(const check_tally& t) {
  return outcome_text(check_outcome_of(t));
}

int outcome_exit_status(check_outcome outcome) {
  return outcome == check_outcome::ok ? check_ok : check_mismatch;
}
