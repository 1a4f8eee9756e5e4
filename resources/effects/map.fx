// The ground effect: the city map and the tower ("TMap") and the wide ground disc
// ("Tcircle"), both lit by the fireworks' light map and fading into the night's fog.

float4x4 mWVP;
float4 vEye;
float4 vFog;
float4 fogC;
float lightdirect;
float flow;
texture mapTex1;
texture mapTex2;

sampler mapSamp1 {
    Texture = mapTex1;
    AddressU = WRAP;
    AddressV = WRAP;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = NONE;
}

sampler mapSamp2 {
    Texture = mapTex2;
    AddressU = CLAMP;
    AddressV = CLAMP;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = NONE;
}

// The fog factor (1 clear, 0 pure fog colour) and the point's place in the light map.
glsl GroundVertex
uniform mat4 mWVP;
uniform vec4 vEye;
uniform vec4 vFog;
uniform float lightdirect;
out vec2 lightCoord;
out float fog;

void placeOnGround() {
    gl_Position = kvToClip(mWVP * inPosition);
    float dist = length(inPosition - vEye);
    fog = clamp(vFog.x + vFog.y * dist, 0.0, 1.0);
    lightCoord = vec2(inPosition.x / lightdirect + 0.5, inPosition.z / lightdirect + 0.5);
}
endglsl

glsl MapVS
out vec2 texCoord0;

void main() {
    placeOnGround();
    texCoord0 = inTexCoord0;
}
endglsl

// Two layers of the noise picture at their own scales, scrolling with the flow; the second is
// mirrored in z. The flow jumps by whole repeats when it wraps, so the scroll never jumps.
glsl DiscVS
uniform float flow;
out vec2 noiseCoord0;
out vec2 noiseCoord1;

void main() {
    placeOnGround();
    vec2 q = inPosition.xz / lightdirect;
    noiseCoord0 = 15.0 * q + 3.0 * flow;
    noiseCoord1 = vec2(20.0 * q.x + flow, -20.0 * q.y + flow);
}
endglsl

glsl GroundPixel
uniform sampler2D mapSamp1;
uniform sampler2D mapSamp2;
uniform vec4 fogC;
in vec2 lightCoord;
in float fog;

vec4 fogged(vec4 lit) {
    float f = clamp(fog, 0.0, 1.0);
    return f * lit + (1.0 - f) * fogC;
}
endglsl

glsl MapPS
in vec2 texCoord0;

void main() {
    vec4 a = texture(mapSamp1, texCoord0);
    vec4 b = texture(mapSamp2, lightCoord);
    kvEmit(fogged(a * b));
}
endglsl

glsl DiscPS
in vec2 noiseCoord0;
in vec2 noiseCoord1;

void main() {
    vec4 a = texture(mapSamp1, noiseCoord0);
    vec4 b = texture(mapSamp2, lightCoord);
    vec4 c = texture(mapSamp1, noiseCoord1);
    kvEmit(fogged(a * b * c));
}
endglsl

technique TMap {
    pass TMap0 {
        ZEnable = TRUE;
        ZWriteEnable = TRUE;
        SrcBlend = ONE;
        DestBlend = ONE;
        CullMode = CCW;
        AlphaTestEnable = TRUE;
        AlphaRef = 0;
        AlphaFunc = GREATER;
        AlphaBlendEnable = FALSE;
        Lighting = FALSE;
        VertexShader = GroundVertex, MapVS;
        FragmentShader = GroundPixel, MapPS;
    }
}

technique Tcircle {
    pass Tcircle0 {
        ZEnable = FALSE;
        ZWriteEnable = FALSE;
        SrcBlend = ONE;
        DestBlend = ONE;
        CullMode = CCW;
        AlphaBlendEnable = FALSE;
        Lighting = FALSE;
        VertexShader = GroundVertex, DiscVS;
        FragmentShader = GroundPixel, DiscPS;
    }
}
