#include <fcntl.h>
#include <io.h>

#include "platform/streams.h"

// The client's socket is a SOCKET, never a C descriptor, so a closed
// standard stream cannot be taken over here.
bool open_missing_standard_streams() {
  return true;
}

void set_binary_input(std::FILE* in) {
  _setmode(_fileno(in), _O_BINARY);
}
