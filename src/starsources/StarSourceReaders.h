// The readers behind the table of formats (starsources/StarSources.cpp), one
// file each: every one streams its file and hands each star to the sink.
#pragma once

#include <string>

#include "starcat/StarSink.h"

namespace starcat_detail {

/// One file of a format, as ReadStarSource reads it: false with *error naming
/// the file and the line (or record) and the column.
using StarFileReader = bool (*)(const std::string& path, double max_v, const StarSink& sink,
                                ConversionStats* stats, std::string* error);

bool ReadGaiaCsv(const std::string& path, double max_v, const StarSink& sink,
                 ConversionStats* stats, std::string* error);
bool ReadTycho2(const std::string& path, double max_v, const StarSink& sink, ConversionStats* stats,
                std::string* error);
bool ReadHip2(const std::string& path, double max_v, const StarSink& sink, ConversionStats* stats,
              std::string* error);
bool ReadUcac4(const std::string& path, double max_v, const StarSink& sink, ConversionStats* stats,
               std::string* error);
bool ReadTycho2Dat(const std::string& path, double max_v, const StarSink& sink,
                   ConversionStats* stats, std::string* error);

}  // namespace starcat_detail
