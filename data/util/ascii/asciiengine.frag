#version 420
// ASCII screen: every 8 x 12 pixel cell reads its character and two colour indices from
// the frame texture, its glyph from the chart's glyph rows and its colours from the
// chart's palette row; glyph pixels take the foreground colour, the rest the background.
uniform sampler2D Texture;        // the character chart, 640 x 120, bottom image row first
uniform usampler2D u_AsciiFrame;  // 80 x 50 cells: character, foreground, background, 0

in vec2 ScreenCoord;
out vec4 FragColor;

const ivec2 kPicture = ivec2(640, 600);
const ivec2 kCell = ivec2(8, 12);
const int kChartHeight = 120;
const int kCellsPerChartRow = 80;
const int kPaletteRow = 8;

// A chart pixel addressed as in the image, row 0 at the top.
vec3 ChartPixel(int x, int y)
{
    return texelFetch(Texture, ivec2(x, kChartHeight - 1 - y), 0).rgb;
}

vec3 PaletteColour(uint index)
{
    // Only 16 colours exist; wider values must not reach into other chart rows.
    int i = int(index & 15u);
    return ChartPixel(i * kCell.x + kCell.x / 2, kPaletteRow * kCell.y + kCell.y / 2);
}

void main()
{
    ivec2 pixel = clamp(ivec2(floor(ScreenCoord * vec2(kPicture))), ivec2(0), kPicture - 1);
    // Both the picture and the frame texture count rows from the bottom.
    ivec2 cell = pixel / kCell;
    uvec4 entry = texelFetch(u_AsciiFrame, cell, 0);

    int character = int(entry.r & 255u);
    ivec2 inside = pixel - cell * kCell;
    int glyph_x = (character % kCellsPerChartRow) * kCell.x + inside.x;
    int glyph_y = (character / kCellsPerChartRow) * kCell.y + (kCell.y - 1 - inside.y);
    float ink = step(0.5, ChartPixel(glyph_x, glyph_y).r);

    FragColor = vec4(mix(PaletteColour(entry.b), PaletteColour(entry.g), ink), 1.0);
}
