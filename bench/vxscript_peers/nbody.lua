local PI = math.pi
local x,y,z,vx,vy,vz,m = {},{},{},{},{},{},{}
local function body(px,py,pz,pvx,pvy,pvz,pm)
  local days=365.24; local sm=4.0*PI*PI
  x[#x+1]=px; y[#y+1]=py; z[#z+1]=pz
  vx[#vx+1]=pvx*days; vy[#vy+1]=pvy*days; vz[#vz+1]=pvz*days; m[#m+1]=pm*sm
end
local function energy()
  local e=0.0
  for i=1,5 do
    e=e+0.5*m[i]*(vx[i]*vx[i]+vy[i]*vy[i]+vz[i]*vz[i])
    for j=i+1,5 do
      local dx=x[i]-x[j]; local dy=y[i]-y[j]; local dz=z[i]-z[j]
      e=e-m[i]*m[j]/math.sqrt(dx*dx+dy*dy+dz*dz)
    end
  end
  return e
end
local function advance(dt)
  for i=1,5 do
    local xi,yi,zi,vxi,vyi,vzi,mi=x[i],y[i],z[i],vx[i],vy[i],vz[i],m[i]
    for j=i+1,5 do
      local dx=xi-x[j]; local dy=yi-y[j]; local dz=zi-z[j]
      local d2=dx*dx+dy*dy+dz*dz
      local mag=dt/(d2*math.sqrt(d2))
      local mj=m[j]*mag
      vxi=vxi-dx*mj; vyi=vyi-dy*mj; vzi=vzi-dz*mj
      local mim=mi*mag
      vx[j]=vx[j]+dx*mim; vy[j]=vy[j]+dy*mim; vz[j]=vz[j]+dz*mim
    end
    vx[i]=vxi; vy[i]=vyi; vz[i]=vzi
  end
  for i=1,5 do
    x[i]=x[i]+dt*vx[i]; y[i]=y[i]+dt*vy[i]; z[i]=z[i]+dt*vz[i]
  end
end
body(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0)
body(4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01, 1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05, 9.54791938424326609e-04)
body(8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01, -2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05, 2.85885980666130812e-04)
body(1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01, 2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05, 4.36624404335156298e-05)
body(1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01, 2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05, 5.15138902046611451e-05)
local px,py,pz=0.0,0.0,0.0
for i=1,5 do px=px+vx[i]*m[i]; py=py+vy[i]*m[i]; pz=pz+vz[i]*m[i] end
local sm=4.0*PI*PI
vx[1]=-px/sm; vy[1]=-py/sm; vz[1]=-pz/sm
print(string.format("%.9f", energy()))
for s=1,1000000 do advance(0.01) end
print(string.format("%.9f", energy()))
