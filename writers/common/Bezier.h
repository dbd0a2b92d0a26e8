// Sampling of cubic curves for the writers that flatten PDF curves into
// point lists (VML paths, drawing shapes).
#pragma once

// One coordinate of a cubic curve at t, in single precision.
inline float CubicBezierPoint(float start, float control1, float control2, float end, float t)
{
    const float u = 1.0f - t;
    return u * u * u * start + 3.0f * t * u * u * control1 + 3.0f * t * t * u * control2 + t * t * t * end;
}

// The same with the argument order the drawing-shape writer uses: t first,
// then the two end values, then the two control values.
inline float EvalCubicBezier(float t, float p0, float p3, float p1, float p2)
{
    return CubicBezierPoint(p0, p1, p2, p3, t);
}
