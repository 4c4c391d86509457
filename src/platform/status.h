// The result of an operation inside the server: it succeeded, or it failed (and said why in
// the log where the operation says so). Being [[nodiscard]], a result can only be dropped on
// purpose, with a comment saying why. Numbers that a peer or a stored file sees (a reply's 0
// or 1, an engine's error code) are made from it where they leave the server, as they were.
#pragma once

#include <cstdint>

namespace mox {

enum class [[nodiscard]] Status : uint8_t { Ok, Failed };

constexpr bool IsOk(Status s) { return s == Status::Ok; }
constexpr Status StatusOf(bool ok) { return ok ? Status::Ok : Status::Failed; }
// Failed when either failed; both were run.
constexpr Status Both(Status a, Status b) { return a == Status::Ok ? b : Status::Failed; }

}  // namespace mox
