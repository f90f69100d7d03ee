#pragma once

#include "model_service/ClientError.h"
#include "model_service/ModelServiceRequest.h"
#include "model_service/ModelServiceResponse.h"
#include "model_service/PeerCredentials.h"

#include <QByteArray>

// One request and its answer over a fresh connection to the service's socket. Blocks the calling
// thread (at most the I/O time-out per blocked read or write), so it runs on the blocking-work
// queue, never on the main thread.
ClientResult<ModelServiceResponse> performExchange(const ModelServiceRequest& request, const QByteArray& payload = {});

// The part of an exchange after the connection is made: the peer check, the request frame, the
// answer frame and its checks. The socket stays open; the caller closes it.
ClientResult<ModelServiceResponse> exchangeOnSocket(int fd, const ModelServiceRequest& request,
                                                    const QByteArray& payload,
                                                    const PeerCredentials::UidReader& uidReader = {});
