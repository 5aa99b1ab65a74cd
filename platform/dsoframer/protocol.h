// The pipe between the document frame and its office helper process: one request,
// one reply, each a list of byte strings. The first string of a request names the
// operation; the first string of a reply is "ok" or "error" (then the description).
// Tile pixels do not travel here: they go through the shared memory the frame hands
// the helper when it starts it.
#pragma once

#include <string>
#include <vector>

namespace kt::dsoframer::protocol {

using Message = std::vector<std::string>;

/// The helper's fixed descriptors: the socket to the frame and the tile memory.
inline constexpr int kSocketFd = 3;
inline constexpr int kTileFd = 4;

/// Writes `msg` whole to the stream socket `fd`. Returns false when the peer is gone.
bool writeMessage(int fd, const Message& msg);

enum class ReadResult { Ok, Closed, TimedOut };
/// Reads one message from `fd` into `msg`, waiting at most `timeoutMs` (−1: for
/// ever) for all of it. Closed: the peer closed or sent a malformed message.
ReadResult readMessage(int fd, Message& msg, int timeoutMs);

}  // namespace kt::dsoframer::protocol
