[playlist]
File1=a.mp3
File2=b.mp3
