#pragma once

#include <chrono>

class QNetworkReply;

// The transfer time-out of a network request: the reply is aborted (OperationCanceledError) once no
// data has moved in either direction for `limit`. It stands in for QNetworkRequest's own transfer
// time-out, which runs on a coarse timer that may end a transfer up to 5 % before its limit; a
// limit is a lower bound. Call right after the request is sent, on the reply's thread. A limit of
// zero or less watches nothing.
namespace TransferTimeout {

void watch(QNetworkReply* reply, std::chrono::milliseconds limit);

} // namespace TransferTimeout
