// The model-service socket: one frame read from a peer, then its JSON decoded as a request and
// as a response.
#include "FuzzInput.h"
#include "model_service/ModelServiceFrame.h"
#include "model_service/ModelServiceRequest.h"
#include "model_service/ModelServiceResponse.h"

#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = FuzzInput::bytes(data, size);
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
    return 0;
  }
  // The socket buffer holds a fuzz input whole, so writing first cannot block.
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(ends[0], bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    if (n <= 0) {
      break;
    }
    written += n;
  }
  ::close(ends[0]);
  const ClientResult<ModelServiceFrame> frame = readFrame(ends[1]);
  ::close(ends[1]);

  const QByteArray json = frame ? frame->json : bytes;
  if (const Result<ModelServiceRequest> request = ModelServiceRequest::decode(json)) {
    (void)ModelServiceRequest::decode(request->encode());
  }
  if (const Result<ModelServiceResponse> response = ModelServiceResponse::decode(json)) {
    (void)ModelServiceResponse::decode(response->encode());
  }
  return 0;
}
