// A star's place and its error moved between epochs.
#pragma once

/// Moves a place from one epoch to another (Julian years) rigorously, as a
/// space motion with the parallax and the radial velocity where known (ERFA's
/// eraPmsafe); pm_ra_mas_yr is mu_alpha* (mu_alpha cos delta). A parallax or
/// radial velocity that is NaN counts as 0. False when ERFA refuses. The
/// motion at the new epoch goes to the *_out_* proper motions when not null.
bool MoveStarPlace(double ra_deg, double dec_deg, double pm_ra_mas_yr, double pm_dec_mas_yr,
                   double parallax_mas, double rv_km_s, double epoch_from, double epoch_to,
                   double* ra_out_deg, double* dec_out_deg, double* pm_ra_out_mas_yr = nullptr,
                   double* pm_dec_out_mas_yr = nullptr);

/// The 1-sigma (mas) of one coordinate at year t from its error at the error
/// epoch and the error of its proper motion (their correlation neglected); NaN
/// errors count as 0.
double PositionSigmaAtMas(double sigma_mas, double sigma_pm_mas_yr, double error_epoch,
                          double t_year);
