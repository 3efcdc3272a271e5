#include "frame_io.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace qv::render {

namespace {
std::string lowerExtension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}
}  // namespace

Frame readFrame(const std::string& path, std::vector<std::string>* channelNames) {
  auto in = OIIO::ImageInput::open(path);
  if (!in) throw std::runtime_error("cannot read " + path + ": " + OIIO::geterror());
  const OIIO::ImageSpec& spec = in->spec();
  const int n = spec.nchannels;
  if (spec.width <= 0 || spec.height <= 0 || n <= 0) throw std::runtime_error(path + " holds no pixels");
  std::vector<float> file(std::size_t(spec.width) * spec.height * n);
  if (!in->read_image(0, 0, 0, n, OIIO::TypeDesc::FLOAT, file.data()))
    throw std::runtime_error("cannot read " + path + ": " + in->geterror());
  Frame f;
  f.width = spec.width;
  f.height = spec.height;
  f.channels = (n == 2 || n >= 4) ? 4 : 3;
  f.pixels.resize(std::size_t(f.width) * f.height * f.channels);
  for (std::size_t i = 0, count = std::size_t(f.width) * f.height; i < count; ++i) {
    const float* s = &file[i * n];
    float* d = &f.pixels[i * f.channels];
    if (n <= 2) {
      d[0] = d[1] = d[2] = s[0];
      if (n == 2) d[3] = s[1];
    } else {
      for (int c = 0; c < f.channels; ++c) d[c] = s[c];
    }
  }
  if (channelNames) {
    channelNames->clear();
    if (n >= 3)
      for (int c = 0; c < f.channels; ++c) channelNames->push_back(spec.channelnames[c]);
  }
  return f;
}

void writeFrame(const std::string& path, const Frame& frame, const std::vector<std::string>& channelNames) {
  const std::string ext = lowerExtension(path);
  OIIO::TypeDesc type = OIIO::TypeDesc::FLOAT;
  if (ext == "png" || ext == "jpg" || ext == "jpeg") type = OIIO::TypeDesc::UINT8;
  if (ext == "dpx") type = OIIO::TypeDesc::UINT16;
  auto out = OIIO::ImageOutput::create(path);
  if (!out) throw std::runtime_error("cannot write " + path + ": " + OIIO::geterror());
  OIIO::ImageSpec spec(frame.width, frame.height, frame.channels, type);
  if (int(channelNames.size()) == frame.channels) spec.channelnames = channelNames;
  if (frame.channels == 4) spec.alpha_channel = 3;
  if (!out->open(path, spec)) throw std::runtime_error("cannot write " + path + ": " + out->geterror());
  if (!out->write_image(OIIO::TypeDesc::FLOAT, frame.pixels.data()) || !out->close())
    throw std::runtime_error("cannot write " + path + ": " + out->geterror());
}

}  // namespace qv::render
