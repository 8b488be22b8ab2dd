/*
 * Does the viewer's geometry in doubles, writing vector results through reference parameters, so
 * the order of assignments matters.
 */
#include "viewer/data/vector.h"

#include <vtgfx/reals.h>

namespace viewer {

void VecSub(const Vector& A, const Vector& B, Vector& R)
{
    // Each element reads only its own index, so R may be A or B.
    R[0] = A[0] - B[0];
    R[1] = A[1] - B[1];
    R[2] = A[2] - B[2];
}

void CrossProduct(const Vector& A, const Vector& B, Vector& R)
{
    R[0] = A[1] * B[2] - A[2] * B[1];
    R[1] = A[2] * B[0] - A[0] * B[2];
    R[2] = A[0] * B[1] - A[1] * B[0];
}

double DotProduct(const Vector& A, const Vector& B)
{
    return (A[0] * B[0] + A[1] * B[1]) + A[2] * B[2];
}

void Normalize(Vector& A)
{
    double L = rt::intr53((A[0] * A[0] + A[1] * A[1]) + A[2] * A[2]);
    A[0] = A[0] / L;
    A[1] = A[1] / L;
    A[2] = A[2] / L;
}

void RotateXYZ(Vector& V, double Ax, double Ay, double Az)
{
    double sx = rt::intr56(Ax), sy = rt::intr56(Ay), sz = rt::intr56(Az);
    double cx = rt::intr60(Ax), cy = rt::intr60(Ay), cz = rt::intr60(Az);
    double T;
    // T keeps the new y aside because the z line still needs the old one: a quarter turn takes (0,
    // 1, 0) to (0, 0, 1).
    T = V[1] * cx - V[2] * sx;
    V[2] = V[2] * cx + V[1] * sx;
    V[1] = T;
    T = V[0] * cy + V[2] * sy;
    V[2] = V[2] * cy - V[0] * sy;
    V[0] = T;
    T = V[0] * cz - V[1] * sz;
    V[1] = V[1] * cz + V[0] * sz;
    V[0] = T;
}

} // namespace viewer
