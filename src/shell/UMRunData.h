// The run data store: owns every record container of one run. Containers are
// created on first request and destroyed with the store.
#pragma once

class UMRunData {
 public:
  UMRunData() = default;
  ~UMRunData() = default;
  UMRunData(const UMRunData&) = delete;
  UMRunData& operator=(const UMRunData&) = delete;
};
