// Vectors of three doubles and the five routines the viewer does its geometry with.
#pragma once

namespace viewer {

// Element 0 is x, 1 is y, 2 is z.
struct Vector {
    double e[3];

    constexpr double& operator[](int i) { return e[i]; }
    constexpr const double& operator[](int i) const { return e[i]; }
};

void VecSub(const Vector& A, const Vector& B, Vector& R);         // R := A - B
void CrossProduct(const Vector& A, const Vector& B, Vector& R);   // R := A x B; R is neither A nor B
double DotProduct(const Vector& A, const Vector& B);
void Normalize(Vector& A);                                       // A /= |A|; A must not be zero
// Turns V about X by Ax, then about Y by Ay, then about Z by Az (radians, right-handed).
void RotateXYZ(Vector& V, double Ax, double Ay, double Az);

} // namespace viewer
