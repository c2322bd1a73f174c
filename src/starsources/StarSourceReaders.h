// The readers behind the table of formats (starsources/StarSources.cpp), one
// file each: every one streams its file and hands each star to the sink.
#pragma once

#include <string>

#include "base/Status.h"
#include "starcat/StarSink.h"

namespace starcat_detail {

/// One file of a format, as ReadStarSource reads it: a failure names the file
/// and the line (or record) and the column.
using StarFileReader = Status (*)(const std::string& path, double max_v, const StarSink& sink,
                                  ConversionStats* stats);

Status ReadGaiaCsv(const std::string& path, double max_v, const StarSink& sink,
                   ConversionStats* stats);
Status ReadTycho2(const std::string& path, double max_v, const StarSink& sink,
                  ConversionStats* stats);
Status ReadHip2(const std::string& path, double max_v, const StarSink& sink,
                ConversionStats* stats);
Status ReadUcac4(const std::string& path, double max_v, const StarSink& sink,
                 ConversionStats* stats);
Status ReadTycho2Dat(const std::string& path, double max_v, const StarSink& sink,
                     ConversionStats* stats);

}  // namespace starcat_detail
