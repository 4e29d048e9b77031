// The structured style values: decorators (three gradients, image(),
// shader()), filters (the ten filter functions), box shadows and 2D
// transforms, with their parsers and the token helpers the other value
// parsers share. Parsed objects are immutable and shared between rules and
// elements; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Property.h"

namespace Rml {
struct GradientStop {
	Colourb colour;
	/// Unit UNKNOWN when the stop gives no position.
	NumericValue position;
};

struct DecoratorDecl {
	enum class Type { LinearGradient, RadialGradient, ConicGradient, Image, Shader };
	Type type = Type::LinearGradient;
	bool repeating = false;
	/// Linear: the direction (radians, 0 up, clockwise). Conic: the start angle.
	float angle = 3.14159265f;
	/// Linear "to <corner>": the direction follows the box's aspect; x and y are -1, 0 or 1.
	bool toCorner = false;
	Vector2i corner;
	/// Radial: a circle (else an ellipse), its size keyword or explicit radii.
	bool circle = false;
	enum class RadialSize { ClosestSide, FarthestSide, ClosestCorner, FarthestCorner, Explicit };
	RadialSize radialSize = RadialSize::FarthestCorner;
	NumericValue radius[2];
	/// Radial and conic: the centre (default 50% 50%).
	NumericValue position[2] = {{50.0f, Unit::PERCENT}, {50.0f, Unit::PERCENT}};
	std::vector<GradientStop> stops;
	/// image(): the source as written and the path it is relative to.
	String image;
	String basePath;
	/// shader(): its argument.
	String shaderValue;
};
struct DecoratorList : PropertyObject {
	std::vector<DecoratorDecl> decorators;
};

struct FilterDecl {
	String name;
	/// The amount (opacity, brightness, ...: a fraction; hue-rotate: radians) or, for
	/// blur, the standard deviation as a length.
	NumericValue value;
	Colourb colour{0, 0, 0, 255};
	NumericValue offset[2] = {{0.0f, Unit::PX}, {0.0f, Unit::PX}};
	NumericValue sigma{0.0f, Unit::PX};
};
struct FilterList : PropertyObject {
	std::vector<FilterDecl> filters;
};

struct BoxShadowDecl {
	Colourb colour{0, 0, 0, 255};
	NumericValue offsetX{0.0f, Unit::PX}, offsetY{0.0f, Unit::PX};
	NumericValue blur{0.0f, Unit::PX}, spread{0.0f, Unit::PX};
	bool inset = false;
};
struct BoxShadowList : PropertyObject {
	std::vector<BoxShadowDecl> shadows;
};

struct TransformPrimitive {
	enum class Type { Translate, Scale, Rotate, Matrix };
	Type type = Type::Translate;
	NumericValue values[6];
};
struct TransformList : PropertyObject {
	std::vector<TransformPrimitive> primitives;
};

namespace StyleValues {
/// Lists within one value (decorators, filters, stops, arguments) are cut at this many
/// entries: outside input must not grow without bound.
inline constexpr size_t MaxListItems = 32;

/// "12px", "1.5em", "50%", "3dp", "2" (unit NUMBER). Magnitudes past the layout's
/// limit clamp; NaN does not parse.
bool ParseNumeric(const String& token, NumericValue& out);
/// "90deg", "1.5rad", "0.25turn", "100grad" into radians; a bare 0 too.
bool ParseAngle(const String& token, float& radians);
/// Splits at the delimiter outside parentheses and quotes; items are trimmed and
/// empty ones dropped. Whitespace as delimiter splits at any run of whitespace.
StringList SplitTopLevel(const String& text, char delimiter);
/// "name(args)" into its name and argument text; false when it is not a call.
bool SplitFunction(const String& text, String& name, String& args);

SharedPtr<const DecoratorList> ParseDecorators(const String& text, const String& base_path);
SharedPtr<const FilterList> ParseFilters(const String& text);
SharedPtr<const BoxShadowList> ParseBoxShadows(const String& text);
SharedPtr<const TransformList> ParseTransforms(const String& text);
} // namespace StyleValues
} // namespace Rml
