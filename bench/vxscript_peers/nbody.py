import math
PI = math.pi
x=[];y=[];z=[];vx=[];vy=[];vz=[];m=[]
def body(px,py_,pz,pvx,pvy,pvz,pm):
    days=365.24; sm=4.0*PI*PI
    x.append(px);y.append(py_);z.append(pz)
    vx.append(pvx*days);vy.append(pvy*days);vz.append(pvz*days);m.append(pm*sm)
def energy():
    e=0.0
    for i in range(5):
        e+=0.5*m[i]*(vx[i]*vx[i]+vy[i]*vy[i]+vz[i]*vz[i])
        for j in range(i+1,5):
            dx=x[i]-x[j];dy=y[i]-y[j];dz=z[i]-z[j]
            e-=m[i]*m[j]/math.sqrt(dx*dx+dy*dy+dz*dz)
    return e
def advance(dt):
    for i in range(5):
        xi=x[i];yi=y[i];zi=z[i];vxi=vx[i];vyi=vy[i];vzi=vz[i];mi=m[i]
        for j in range(i+1,5):
            dx=xi-x[j];dy=yi-y[j];dz=zi-z[j]
            d2=dx*dx+dy*dy+dz*dz
            mag=dt/(d2*math.sqrt(d2))
            mj=m[j]*mag
            vxi-=dx*mj;vyi-=dy*mj;vzi-=dz*mj
            mim=mi*mag
            vx[j]+=dx*mim;vy[j]+=dy*mim;vz[j]+=dz*mim
        vx[i]=vxi;vy[i]=vyi;vz[i]=vzi
    for i in range(5):
        x[i]+=dt*vx[i];y[i]+=dt*vy[i];z[i]+=dt*vz[i]
body(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0)
body(4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01, 1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05, 9.54791938424326609e-04)
body(8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01, -2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05, 2.85885980666130812e-04)
body(1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01, 2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05, 4.36624404335156298e-05)
body(1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01, 2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05, 5.15138902046611451e-05)
px=py_=pz=0.0
for i in range(5):
    px+=vx[i]*m[i];py_+=vy[i]*m[i];pz+=vz[i]*m[i]
sm=4.0*PI*PI
vx[0]=-px/sm;vy[0]=-py_/sm;vz[0]=-pz/sm
print("%.9f" % energy())
for s in range(1000000):
    advance(0.01)
print("%.9f" % energy())
