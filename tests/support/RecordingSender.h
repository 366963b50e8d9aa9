#pragma once
#include <vector>

#include "TcpClient.h"

// One entry per SendData call, so merged or split messages show.
class RecordingSender : public DataSender {
 public:
  void SendData(const ByteString& bytes) override { sends.push_back(bytes); }
  std::vector<ByteString> sends;
};
