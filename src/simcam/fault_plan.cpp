/*
 * Turns a fault text into a plan, then deals out its faults one frame read at a time. Each clause
 * adds a fixed fault or sets up the random source, and one rejected clause empties the whole plan.
 * Next numbers the reads itself and looks for a fixed fault before it draws a random one, so the
 * same text and the same count of calls give the same faults.
 */
#include "simcam/fault_plan.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <sstream>

namespace simcam {
namespace {

struct KindName {
  const char* name;
  FaultKind kind;
  int32_t defaultArg;
  int32_t maxArg;
};

// NameOf indexes this table by enum value, so the rows must stay in the order of FaultKind. A
// maxArg of 0 marks a kind that takes no argument.
constexpr KindName kKindNames[kFaultKinds] = {
    {"drop", FaultKind::Drop, 0, 0},
    {"corrupt", FaultKind::Corrupt, 1, 1 << 20},
    {"truncate", FaultKind::Truncate, 50, 99},
    {"delay", FaultKind::Delay, 5, 600000},
    {"unplug", FaultKind::Unplug, 0, 600000},
};

const KindName* FindKind(const std::string& name) {
  for (const KindName& k : kKindNames)
    if (name == k.name) return &k;
  return nullptr;
}

const KindName& NameOf(FaultKind kind) { return kKindNames[static_cast<int32_t>(kind)]; }

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  // getline yields no empty last part, so "drop@1," would pass as one clause; the part added here
  // makes ParseClause reject it. Empty text still gives no parts, hence a valid empty plan.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

bool ParseUnsigned(const std::string& text, uint32_t max, uint32_t* value) {
  // Ten digits are enough for UINT32_MAX and cannot overflow the 64-bit parse. The digit test also
  // shuts out the signs and blanks that strtoull accepts.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return false;
  const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
  if (parsed > max) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

bool ParseRate(const std::string& text, double* rate) {
  if (text.empty()) return false;
  char* end = nullptr;
  *rate = std::strtod(text.c_str(), &end);
  return *end == '\0' && *rate >= 0.0 && *rate <= 1.0;
}

}  // namespace

uint32_t FaultCounts::Total() const { return std::accumulate(byKind.begin(), byKind.end(), 0u); }

bool FaultPlan::Parse(const std::string& text) {
  *this = FaultPlan();
  for (const std::string& clause : Split(text, ',')) {
    if (!ParseClause(clause)) {
      *this = FaultPlan();
      return false;
    }
  }
  return true;
}

bool FaultPlan::ParseClause(const std::string& clause) {
  const std::vector<std::string> fields = Split(clause, ':');
  if (fields.empty()) return false;
  if (fields[0] == "random") return ParseRandom(fields);
  const size_t at = fields[0].find('@');
  if (at == std::string::npos || fields.size() > 2) return false;
  const KindName* kind = FindKind(fields[0].substr(0, at));
  Fixed fixed;
  if (kind == nullptr || !ParseUnsigned(fields[0].substr(at + 1), UINT32_MAX, &fixed.frame)) return false;
  fixed.fault.kind = kind->kind;
  uint32_t arg = static_cast<uint32_t>(kind->defaultArg);
  if (fields.size() == 2 && (kind->maxArg == 0 || !ParseUnsigned(fields[1], kind->maxArg, &arg))) return false;
  fixed.fault.arg = static_cast<int32_t>(arg);
  fixed_.push_back(fixed);
  return true;
}

bool FaultPlan::ParseRandom(const std::vector<std::string>& fields) {
  if (fields.size() < 3 || fields.size() > 4 || rate_ > 0.0) return false;
  uint32_t seed = 0;
  if (!ParseRate(fields[1], &rate_) || !ParseUnsigned(fields[2], UINT32_MAX, &seed)) return false;
  // Xorshift never leaves a zero state, so seed 0 becomes 1.
  state_ = seed != 0 ? seed : 1;
  const std::string kinds = fields.size() == 4 ? fields[3] : "drop+corrupt+truncate+delay";
  for (const std::string& name : Split(kinds, '+')) {
    const KindName* kind = FindKind(name);
    if (kind == nullptr) return false;
    randomKinds_.push_back(kind->kind);
  }
  return !randomKinds_.empty();
}

// xorshift: seeded and the same on every platform.
uint32_t FaultPlan::Draw() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

bool FaultPlan::Next(InjectedFault* fault) {
  const uint32_t frame = frame_++;
  // The first of several clauses for one frame wins. A fixed fault returns before Draw, so it
  // leaves the random sequence where it was.
  const auto found = std::find_if(fixed_.begin(), fixed_.end(), [&](const Fixed& f) { return f.frame == frame; });
  if (found != fixed_.end()) {
    *fault = found->fault;
    return true;
  }
  if (rate_ <= 0.0) return false;
  // 24 bits of the draw give the probability, the rest picks the kind.
  const uint32_t draw = Draw();
  // Rate 0.02 gives a limit of 335544.32, so top bits of 0 to 335544 bring a fault; rate 1 gives
  // 16777216, above every 24-bit value.
  if (static_cast<double>(draw >> 8) >= rate_ * static_cast<double>(1u << 24)) return false;
  fault->kind = randomKinds_[(draw & 0xFF) % randomKinds_.size()];
  fault->arg = fault->kind == FaultKind::Unplug ? kRandomReplugMs : NameOf(fault->kind).defaultArg;
  return true;
}

}  // namespace simcam
