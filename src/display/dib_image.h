// Placeholder until the image buffer lands.
#pragma once
class CDibImage {
 public:
  CDibImage() = default;
  virtual ~CDibImage() = default;
};
