#include "astro/AngleText.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "astro/Calendar.h"
#include "astro/Constants.h"

std::ostream& operator<<(std::ostream& out, const AngleText& angle) {
  const std::streamsize w = out.width();
  const int p = static_cast<int>(out.precision());
  out.setf(std::ios::right, std::ios::adjustfield);
  const std::ios::fmtflags saved = out.flags() & std::ios::showpos;
  const bool had_showpos = saved != 0;
  out.unsetf(std::ios::showpos);

  // Width of the degree field: the whole field less the parts after it and the sign.
  auto write_sign = [&](std::streamsize rest) {
    std::streamsize degree_width = w - rest;
    if (angle.value < 0) {
      out << std::setw(1) << '-';
      --degree_width;
    } else if (had_showpos) {
      out << std::setw(1) << '+';
      --degree_width;
    }
    return degree_width;
  };
  const char fill = out.fill();
  double v = std::fabs(angle.value);
  int d = 0, m = 0;
  double s = 0.0;
  switch (angle.style) {
    case Decimal:
      out.setf(std::ios::fixed, std::ios::floatfield);
      out << angle.value;
      break;
    case DegMin: {
      v = std::floor(v * 60.0 + 0.5) / 60.0 + 1e-5;
      DecimalToSexagesimal(v, &d, &m, &s);
      std::streamsize dw = write_sign(3);
      out << std::setfill(fill) << std::setw(dw) << d << ' ' << std::setfill('0') << std::setw(2)
          << m;
      break;
    }
    case DegMinFrac: {
      double f = 60.0 * IntPower(10.0, p);
      v = (std::floor(v * f + 0.5) + 0.1) / f;
      DecimalToSexagesimal(v, &d, &m, &s);
      std::streamsize dw = write_sign(p + 4);
      out.setf(std::ios::fixed, std::ios::floatfield);
      out << std::setfill(fill) << std::setw(dw) << d << ' ' << std::setfill('0')
          << std::setw(p + 3) << (m + s / 60.0);
      break;
    }
    case DegMinSec: {
      v = std::floor(v * 3600.0 + 0.5) / 3600.0 + 1e-5;
      DecimalToSexagesimal(v, &d, &m, &s);
      std::streamsize dw = write_sign(6);
      out << std::setfill(fill) << std::setw(dw) << d << ' ' << std::setfill('0') << std::setw(2)
          << m << ' ' << std::setw(2) << static_cast<int>(s);
      break;
    }
    case DegMinSecFrac: {
      double f = 3600.0 * IntPower(10.0, p);
      v = (std::floor(v * f + 0.5) + 0.1) / f;
      DecimalToSexagesimal(v, &d, &m, &s);
      std::streamsize dw = write_sign(p + 7);
      out.setf(std::ios::fixed, std::ios::floatfield);
      out << std::setfill(fill) << std::setw(dw) << d << ' ' << std::setfill('0') << std::setw(2)
          << m << ' ' << std::setw(p + 3) << s;
      break;
    }
    default: out.width(0); break;
  }
  out.fill(' ');
  out.flags(out.flags() | saved);
  return out;
}

std::ostream& operator<<(std::ostream& out, const DateText& date) {
  out.setf(std::ios::right, std::ios::adjustfield);
  const int p = static_cast<int>(out.precision());
  out.fill('0');
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double hours = 0.0, seconds = 0.0;
  auto write_date = [&]() { out << std::setw(4) << year << '/' << std::setw(2) << month << '/'; };
  switch (date.style) {
    case DateOnly:
      CalendarFromMjd(date.mjd, &year, &month, &day, &hours);
      write_date();
      out << std::setw(2) << day;
      break;
    case DateDayFrac:
      CalendarFromMjd(date.mjd, &year, &month, &day, &hours);
      write_date();
      out.setf(std::ios::fixed, std::ios::floatfield);
      out << std::setw(p + 3) << (day + hours / 24.0);
      break;
    case DateHoursFrac:
      CalendarFromMjd(std::floor(date.mjd * 240.0 + 0.5) / 240.0 + 0.0001, &year, &month, &day,
                      &hours);
      write_date();
      out << std::setw(2) << day << ' ' << std::setprecision(1);
      out.setf(std::ios::fixed, std::ios::floatfield);
      out << std::setw(4) << hours;
      break;
    case DateHourMin:
      CalendarTimeFromMjd(std::floor(date.mjd * 1440.0 + 0.5) / 1440.0 + 1e-5, &year, &month, &day,
                          &hour, &minute, &seconds);
      write_date();
      out << std::setw(2) << day << ' ' << std::setw(2) << hour << ':' << std::setw(2) << minute;
      break;
    case DateHourMinSec:
      CalendarTimeFromMjd(std::floor(date.mjd * kSecondsPerDay + 0.5) / kSecondsPerDay + 1e-6,
                          &year, &month, &day, &hour, &minute, &seconds);
      write_date();
      out << std::setw(2) << day << ' ' << std::setw(2) << hour << ':' << std::setw(2) << minute
          << ':' << std::setw(2) << static_cast<int>(seconds);
      break;
    default: break;
  }
  out.fill(' ');
  return out;
}

std::string DateString(double mjd_ut, int32_t form) {
  std::ostringstream out;
  out << DateText(mjd_ut, form);
  return out.str();
}

std::string IsoDateTime(double mjd_ut) {
  std::string t = DateString(mjd_ut, DateHourMinSec);  // "2023/12/12 01:16:57"
  for (char& c : t) {
    if (c == '/') c = '-';
    if (c == ' ') c = 'T';
  }
  return t + "Z";
}
